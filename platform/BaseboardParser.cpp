#include "platform/BaseboardParser.h"

// Layout of one structure in the table (all multi-byte numbers little-endian):
//
//   +0    +1    +2..+3   +4 .. +L-1            +L ..
//   +-----+-----+--------+---------------------+----------------------------+
//   |type |  L  | handle | rest of the         | "one"\0 "two"\0 ... \0     |
//   |     |     |        | formatted area      | (no strings at all: \0 \0) |
//   +-----+-----+--------+---------------------+----------------------------+
//   The next structure starts right after the first \0\0 found from +L on.
//
// Formatted area of a baseboard (type 2), "#" marking a 1-based string number:
//
//   +4 manufacturer#   +5 product#   +6 version#   +7 serial#   +8 asset tag#
//   +9 feature flags   +10 location#   +11..+12 chassis handle
//   +13 board type     +14 n           +15.. n contained handles, 2 bytes each
//
// The table comes from firmware and may be cut short or malformed, so every
// read is checked against the table length; nothing past it is ever touched.

namespace {

constexpr std::uint8_t kBaseboardType = 2;

// Where one structure lies: [start, start + formattedLength) is its
// formatted area, and its string set follows it.
struct StructureBounds {
    std::uint64_t start = 0;
    std::uint8_t formattedLength = 0;
};

// Bounds of the first type-2 structure whose formatted area and closing
// pair of zero bytes both lie inside the table; false if there is none.
bool LocateBaseboard(const RawSmbiosTable& table, StructureBounds& found)
{
    const std::uint8_t* bytes = table.data.get();
    const std::uint64_t size = bytes != nullptr ? table.length : 0;

    std::uint64_t offset = 0;
    while (offset < size) {
        if (offset + 1 >= size) {
            return false;
        }
        const std::uint8_t type = bytes[offset];
        const std::uint8_t formattedLength = bytes[offset + 1];
        const std::uint64_t setStart = offset + formattedLength;
        if (setStart > size) {
            return false;
        }
        std::uint64_t k = setStart;
        while (k + 1 < size && !(bytes[k] == 0 && bytes[k + 1] == 0)) {
            ++k;
        }
        if (k + 1 >= size) {
            return false;
        }
        // Every other type is stepped over, the end-of-table structure (127)
        // too: the length WMI reports bounds the table, not that marker.
        if (type == kBaseboardType) {
            found.start = offset;
            found.formattedLength = formattedLength;
            return true;
        }
        // k >= offset, so every step moves on by at least two bytes.
        offset = k + 2;
    }
    return false;
}

// Reads the formatted area only; a field that does not fit wholly inside
// the declared length reads as 0.
class FormattedArea {
public:
    FormattedArea(const std::uint8_t* start, std::uint8_t length) : m_start(start), m_length(length) {}

    std::uint8_t Byte(unsigned offset) const { return offset + 1 <= m_length ? m_start[offset] : 0; }

    std::uint16_t Word(unsigned offset) const
    {
        if (offset + 2 > m_length) {
            return 0;
        }
        return static_cast<std::uint16_t>(m_start[offset] | (m_start[offset + 1] << 8));
    }

    bool Holds(unsigned offset, unsigned size) const { return offset + size <= m_length; }

private:
    const std::uint8_t* m_start;
    std::uint8_t m_length;
};

// String `number` of the set starting at setStart, or null. The caller has
// found the set's closing \0\0 inside the table, so every string before it
// is terminated and the scan cannot run past that pair. A zero byte where a
// string would begin ends the set: numbers past the last string resolve to
// none.
const char* ResolveString(const std::uint8_t* bytes, std::uint64_t setStart, std::uint8_t number)
{
    if (number == 0) {
        return nullptr;
    }
    std::uint64_t pos = setStart;
    for (unsigned skipped = 1; skipped < number; ++skipped) {
        if (bytes[pos] == 0) {
            return nullptr;
        }
        while (bytes[pos] != 0) {
            ++pos;
        }
        ++pos;
    }
    if (bytes[pos] == 0) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(bytes + pos);
}

}  // namespace

const std::uint8_t* FindBaseboardRecord(const RawSmbiosTable& table)
{
    StructureBounds bounds;
    if (!LocateBaseboard(table, bounds)) {
        return nullptr;
    }
    return table.data.get() + bounds.start;
}

bool ParseBaseboard(const RawSmbiosTable& table, BaseboardInfo& info)
{
    StructureBounds bounds;
    if (!LocateBaseboard(table, bounds)) {
        return false;
    }
    const std::uint8_t* bytes = table.data.get();
    const std::uint8_t* record = bytes + bounds.start;
    const FormattedArea area(record, bounds.formattedLength);

    info = BaseboardInfo{};
    info.type = area.Byte(0);
    info.length = area.Byte(1);
    info.handle = area.Word(2);
    info.manufacturer = area.Byte(4);
    info.product = area.Byte(5);
    info.version = area.Byte(6);
    info.serialNumber = area.Byte(7);
    info.assetTag = area.Byte(8);
    info.featureFlags = area.Byte(9);
    info.locationInChassis = area.Byte(10);
    info.chassisHandle = area.Word(11);
    info.boardType = area.Byte(13);
    info.containedObjectCount = area.Byte(14);

    for (unsigned i = 0; i < info.containedObjectCount; ++i) {
        const unsigned offset = 15 + 2 * i;
        if (!area.Holds(offset, 2)) {
            break;
        }
        info.containedObjects[i] = record + offset;
    }

    const std::uint64_t setStart = bounds.start + bounds.formattedLength;
    const auto resolve = [&](std::uint8_t number) { return ResolveString(bytes, setStart, number); };
    info.manufacturerString = resolve(info.manufacturer);
    info.productString = resolve(info.product);
    info.versionString = resolve(info.version);
    info.serialNumberString = resolve(info.serialNumber);
    info.assetTagString = resolve(info.assetTag);
    info.locationInChassisString = resolve(info.locationInChassis);
    return true;
}
