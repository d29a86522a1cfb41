#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes SMBIOS structure tables the way the simulated notebook's firmware
// would hand them over (structures back to back, no entry-point header),
// including shapes no sane firmware produces, so that the baseboard parser
// and the model gate can be fed every kind of table.
namespace sim {

// How the string set of a structure ends.
enum class SetEnding {
    Terminated,        // each string's zero, then one more (\0\0 when there are no strings)
    MissingFinalZero,  // the set's closing zero is left out
    MissingBothZeros,  // neither the last string's zero nor the closing one is written
};

// One structure. `formatted` holds the formatted area after the 4-byte
// header; the length byte is 4 + formatted.size() unless overridden.
struct SmbiosStructure {
    std::uint8_t type = 0;
    std::uint16_t handle = 0;
    std::vector<std::uint8_t> formatted;
    std::vector<std::string> strings;
    std::optional<std::uint8_t> declaredLength;
    SetEnding ending = SetEnding::Terminated;
};

std::vector<std::uint8_t> Serialize(const SmbiosStructure& structure);

// A baseboard record. Empty strings get string number 0; the others are
// numbered 1, 2, ... in field order. The overrides replace a computed
// string number (e.g. one beyond the set) or cut/extend the formatted area.
struct BaseboardFields {
    std::string manufacturer;
    std::string product;
    std::string version;
    std::string serialNumber;
    std::string assetTag;
    std::string locationInChassis;
    std::uint16_t handle = 0x0002;
    std::uint8_t featureFlags = 0x09;
    std::uint16_t chassisHandle = 0x0003;
    std::uint8_t boardType = 0x0A;
    std::vector<std::uint16_t> containedObjects;
    std::optional<std::uint8_t> manufacturerNumber;
    std::optional<std::uint8_t> productNumber;
    std::optional<std::uint8_t> formattedLength;
};

SmbiosStructure MakeBaseboard(const BaseboardFields& fields);
// Type 0, BIOS information, with vendor and version strings.
SmbiosStructure MakeBiosInformation(const std::string& vendor, const std::string& version);
// Type 1, system information, with manufacturer and product strings.
SmbiosStructure MakeSystemInformation(const std::string& manufacturer, const std::string& product);
// Type 127, end of table: no formatted fields, no strings.
SmbiosStructure MakeEndOfTable(std::uint16_t handle = 0xFEFF);

class SmbiosTableBuilder {
public:
    SmbiosTableBuilder& Add(const SmbiosStructure& structure);
    SmbiosTableBuilder& AddBaseboard(const BaseboardFields& fields);
    SmbiosTableBuilder& AddRaw(const std::vector<std::uint8_t>& bytes);
    // Cuts the table to its first `length` bytes when written.
    SmbiosTableBuilder& TruncateTo(std::size_t length);

    std::vector<std::uint8_t> Build() const;
    // Bytes written so far, before any truncation.
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::optional<std::size_t> m_truncateTo;
};

}  // namespace sim
