// Writes an SMBIOS structure table file for the simulated notebook: the
// exact bytes WMI would deliver as "SMBiosData".
//
//   smbios_writer OUT.bin [--shape NAME] [--manufacturer TEXT] [--product TEXT]
//                         [--version TEXT] [--serial TEXT] [--asset-tag TEXT]
//                         [--location TEXT]
//   smbios_writer --all-shapes DIR     one file per shape, named NAME.bin
//   smbios_writer --list-shapes
//
// Without options the table is a typical one naming a supported model
// (MORVANE TEKNIKA / QB4R). An empty TEXT gives string number 0.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/smbios/SmbiosShapes.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: smbios_writer OUT.bin [--shape NAME] [--manufacturer TEXT] [--product TEXT]\n"
                         "                     [--version TEXT] [--serial TEXT] [--asset-tag TEXT] [--location TEXT]\n"
                         "       smbios_writer --all-shapes DIR\n"
                         "       smbios_writer --list-shapes\n");
    return 2;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "smbios_writer: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string outPath;
    std::string allShapesDir;
    std::string shape = "typical";
    sim::BaseboardFields board = sim::DefaultBaseboard();

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--list-shapes") {
            for (const std::string& name : sim::ShapeNames()) {
                std::printf("%-30s %s\n", name.c_str(), sim::DescribeShape(name).c_str());
            }
            return 0;
        }
        if (arg.rfind("--", 0) == 0 && !hasValue) {
            return Usage();
        }
        if (arg == "--shape") {
            shape = argv[++i];
        } else if (arg == "--manufacturer") {
            board.manufacturer = argv[++i];
        } else if (arg == "--product") {
            board.product = argv[++i];
        } else if (arg == "--version") {
            board.version = argv[++i];
        } else if (arg == "--serial") {
            board.serialNumber = argv[++i];
        } else if (arg == "--asset-tag") {
            board.assetTag = argv[++i];
        } else if (arg == "--location") {
            board.locationInChassis = argv[++i];
        } else if (arg == "--all-shapes") {
            allShapesDir = argv[++i];
        } else if (arg.rfind("--", 0) == 0 || !outPath.empty()) {
            return Usage();
        } else {
            outPath = arg;
        }
    }

    if (!allShapesDir.empty()) {
        for (const std::string& name : sim::ShapeNames()) {
            if (!WriteFile(allShapesDir + "/" + name + ".bin", *sim::BuildShape(name, board))) {
                return 1;
            }
        }
        return 0;
    }

    if (outPath.empty()) {
        return Usage();
    }
    const auto table = sim::BuildShape(shape, board);
    if (!table) {
        std::fprintf(stderr, "smbios_writer: unknown shape %s (see --list-shapes)\n", shape.c_str());
        return 2;
    }
    return WriteFile(outPath, *table) ? 0 : 1;
}
