// Feeds arbitrary bytes as a structure table to the baseboard parser and
// the model gate. The bytes go into an exactly-sized heap buffer, so any
// read past the table is an AddressSanitizer error; every reference the
// parser hands back is checked to lie inside the table.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/BaseboardParser.h"
#include "platform/SupportedModel.h"
#include "tests/FuzzCheck.h"

namespace {

bool Inside(const RawSmbiosTable& table, const void* p, std::size_t size)
{
    const auto* begin = table.data.get();
    const auto* q = static_cast<const std::uint8_t*>(p);
    return q >= begin && q + size <= begin + table.length;
}

// Length of a referenced string, checked to end inside the table.
std::size_t CheckedStringLength(const RawSmbiosTable& table, const char* text)
{
    FUZZ_CHECK(Inside(table, text, 1));
    const auto* end = reinterpret_cast<const char*>(table.data.get() + table.length);
    const char* p = text;
    while (p < end && *p != '\0') {
        ++p;
    }
    FUZZ_CHECK(p < end);
    FUZZ_CHECK(p != text);  // a resolved string is never empty
    return static_cast<std::size_t>(p - text);
}

void CheckString(const RawSmbiosTable& table, std::uint8_t number, const char* text)
{
    if (number == 0) {
        FUZZ_CHECK(text == nullptr);
    }
    if (text != nullptr) {
        CheckedStringLength(table, text);
    }
}

void Exercise(const RawSmbiosTable& table)
{
    const std::uint8_t* record = FindBaseboardRecord(table);
    if (record != nullptr) {
        FUZZ_CHECK(Inside(table, record, 2));
        FUZZ_CHECK(record[0] == 2);
    }

    BaseboardInfo info;
    info.type = 0xEE;
    info.handle = 0xBEEF;
    const bool parsed = ParseBaseboard(table, info);
    FUZZ_CHECK(parsed == (record != nullptr));
    if (!parsed) {
        FUZZ_CHECK(info.type == 0xEE && info.handle == 0xBEEF);
    } else {
        FUZZ_CHECK(info.length == 0 || info.length == record[1]);
        for (std::size_t i = 0; i < info.containedObjects.size(); ++i) {
            if (info.containedObjects[i] != nullptr) {
                FUZZ_CHECK(i < info.containedObjectCount);
                FUZZ_CHECK(info.containedObjects[i] == record + 15 + 2 * i);
                FUZZ_CHECK(Inside(table, info.containedObjects[i], 2));
                FUZZ_CHECK(15 + 2 * i + 2 <= record[1]);
            }
        }
        CheckString(table, info.manufacturer, info.manufacturerString);
        CheckString(table, info.product, info.productString);
        CheckString(table, info.version, info.versionString);
        CheckString(table, info.serialNumber, info.serialNumberString);
        CheckString(table, info.assetTag, info.assetTagString);
        CheckString(table, info.locationInChassis, info.locationInChassisString);
    }

    // The gate may only accept what the parser shows to be a listed pair.
    const bool supported = IsSupportedBaseboard(table);
    bool listed = false;
    if (parsed && info.manufacturerString != nullptr && info.productString != nullptr) {
        for (const SupportedModelRow& row : kSupportedModels) {
            listed = listed || (std::string(info.manufacturerString) == row.manufacturer &&
                                std::string(info.productString) == row.product);
        }
    }
    FUZZ_CHECK(supported == listed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    RawSmbiosTable table;
    table.length = static_cast<std::uint32_t>(size);
    table.data.reset(new std::uint8_t[size]);
    if (size != 0) {
        std::memcpy(table.data.get(), bytes, size);
    }
    Exercise(table);

    if (size == 0) {
        table.data.reset();
        Exercise(table);
    }
    return 0;
}
