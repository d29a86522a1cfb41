/*
 * Turns descriptions of SMBIOS structures into the raw bytes of a table, malformed ones included.
 * The Make functions fill a formatted area and a list of strings, Serialize adds the 4-byte header
 * and the closing zeros, and the builder appends the results in call order. String numbers,
 * lengths and endings that are set explicitly are written as given, without a check against the
 * real data. A cut is only noted and takes effect in Build, which works on a copy.
 */
#include "sim/smbios/SmbiosTableBuilder.h"

namespace sim {

namespace {

// SMBIOS words are little-endian: 0x1234 is written as 34 12.
void PutWord(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// String numbers count from 1 in the order of the calls. An empty text takes no place in the set
// and gets 0, so the texts after it move up by one.
std::uint8_t NumberFor(const std::string& text, std::vector<std::string>& strings)
{
    if (text.empty()) {
        return 0;
    }
    strings.push_back(text);
    return static_cast<std::uint8_t>(strings.size());
}

}  // namespace

std::vector<std::uint8_t> Serialize(const SmbiosStructure& structure)
{
    std::vector<std::uint8_t> out;
    out.push_back(structure.type);
    // The length covers the header and the formatted area but not the strings. A baseboard without
    // contained objects has 11 formatted bytes and so declares 15.
    out.push_back(structure.declaredLength.value_or(static_cast<std::uint8_t>(4 + structure.formatted.size())));
    PutWord(out, structure.handle);
    out.insert(out.end(), structure.formatted.begin(), structure.formatted.end());

    for (std::size_t i = 0; i < structure.strings.size(); ++i) {
        const std::string& text = structure.strings[i];
        out.insert(out.end(), text.begin(), text.end());
        const bool last = i + 1 == structure.strings.size();
        // Only the last string can lose its zero; the zeros between strings stay, or two strings
        // would run together.
        if (!(last && structure.ending == SetEnding::MissingBothZeros)) {
            out.push_back(0);
        }
    }
    switch (structure.ending) {
    case SetEnding::Terminated:
        // The set ends in two zeros either way: a last string brings its own and needs one more,
        // while an empty set needs both written here.
        if (structure.strings.empty()) {
            out.push_back(0);
        }
        out.push_back(0);
        break;
    case SetEnding::MissingFinalZero:
        // Exactly one zero remains: the last string's own, or this one when there are no strings.
        if (structure.strings.empty()) {
            out.push_back(0);
        }
        break;
    case SetEnding::MissingBothZeros: break;
    }
    return out;
}

SmbiosStructure MakeBaseboard(const BaseboardFields& fields)
{
    SmbiosStructure s;
    s.type = 2;
    s.handle = fields.handle;

    // The order of these calls fixes the numbers: with all texts present, manufacturer is 1,
    // product 2, and so on to location 6.
    const std::uint8_t manufacturer = NumberFor(fields.manufacturer, s.strings);
    const std::uint8_t product = NumberFor(fields.product, s.strings);
    const std::uint8_t version = NumberFor(fields.version, s.strings);
    const std::uint8_t serial = NumberFor(fields.serialNumber, s.strings);
    const std::uint8_t asset = NumberFor(fields.assetTag, s.strings);
    const std::uint8_t location = NumberFor(fields.locationInChassis, s.strings);

    // Offsets 4.. of the formatted area; the header is added by Serialize.
    std::vector<std::uint8_t>& f = s.formatted;
    // An override replaces only the number; the text keeps its place in the set, and the other
    // numbers do not move.
    f.push_back(fields.manufacturerNumber.value_or(manufacturer));
    f.push_back(fields.productNumber.value_or(product));
    f.push_back(version);
    f.push_back(serial);
    f.push_back(asset);
    f.push_back(fields.featureFlags);
    f.push_back(location);
    PutWord(f, fields.chassisHandle);
    f.push_back(fields.boardType);
    // The count must come right before the handles, which follow as one word each.
    f.push_back(static_cast<std::uint8_t>(fields.containedObjects.size()));
    for (std::uint16_t handle : fields.containedObjects) {
        PutWord(f, handle);
    }

    if (fields.formattedLength) {
        // A short record keeps only its first bytes; a long one is padded.
        const std::size_t wanted = *fields.formattedLength < 4 ? 0 : *fields.formattedLength - 4u;
        // The wanted length includes the header: 8 keeps 4 bytes, the numbers of manufacturer to
        // serial. Below 4 nothing is kept, yet the small length is still declared. The strings
        // stay whole in each case.
        f.resize(wanted, 0);
        s.declaredLength = fields.formattedLength;
    }
    return s;
}

SmbiosStructure MakeBiosInformation(const std::string& vendor, const std::string& version)
{
    SmbiosStructure s;
    s.type = 0;
    s.handle = 0x0000;
    // vendor#, version#, segment, release date#, ROM size, characteristics (8)
    s.formatted = {1, 2, 0x00, 0xF0, 3, 0x0F, 0x80, 0x98, 0x8B, 0x3F, 0x01, 0x00, 0x00, 0x00};
    // The 1, 2 and 3 in the bytes above are places in this list, so its order must match them.
    s.strings = {vendor, version, "03/14/2008"};
    return s;
}

SmbiosStructure MakeSystemInformation(const std::string& manufacturer, const std::string& product)
{
    SmbiosStructure s;
    s.type = 1;
    s.handle = 0x0001;
    // manufacturer#, product#, version#, serial#, UUID (16), wake-up type
    s.formatted = {1, 2, 3, 0};
    // Fills the 16 UUID bytes with one fixed value, so that each build gives the same table. The
    // serial number before it is 0, meaning no string.
    s.formatted.resize(s.formatted.size() + 16, 0x5A);
    s.formatted.push_back(0x06);
    s.strings = {manufacturer, product, "1.0"};
    return s;
}

SmbiosStructure MakeEndOfTable(std::uint16_t handle)
{
    SmbiosStructure s;
    // Type 127 marks the end of the table; it has no formatted area, so its declared length is
    // just the header's 4.
    s.type = 127;
    s.handle = handle;
    return s;
}

SmbiosTableBuilder& SmbiosTableBuilder::Add(const SmbiosStructure& structure)
{
    return AddRaw(Serialize(structure));
}

SmbiosTableBuilder& SmbiosTableBuilder::AddBaseboard(const BaseboardFields& fields)
{
    return Add(MakeBaseboard(fields));
}

// The bytes go in as they are, so a caller can also append something that is no valid structure.
SmbiosTableBuilder& SmbiosTableBuilder::AddRaw(const std::vector<std::uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

SmbiosTableBuilder& SmbiosTableBuilder::TruncateTo(std::size_t length)
{
    m_truncateTo = length;
    return *this;
}

std::vector<std::uint8_t> SmbiosTableBuilder::Build() const
{
    std::vector<std::uint8_t> out = m_bytes;
    // A cut can only shorten: a length at or past the end leaves the table whole.
    if (m_truncateTo && *m_truncateTo < out.size()) {
        out.resize(*m_truncateTo);
    }
    return out;
}

}  // namespace sim
