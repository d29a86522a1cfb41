/*
 * Checks the bytes that the table builder and the named shapes produce. Structures are described
 * as fields, serialized, and compared with byte arrays written out by hand. The truncated shape is
 * compared with the full one built from the same fields, and the list of shape names is walked to
 * see that each name builds and has a description.
 */
#include "sim/smbios/SmbiosTableBuilder.h"

#include <gtest/gtest.h>

#include "sim/smbios/SmbiosShapes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The parser tests lean on these bytes, so the builder's own layout is
// pinned down here byte for byte.
TEST(SmbiosTableBuilder, WritesABaseboardInTheFirmwareLayout)
{
    sim::BaseboardFields fields;
    fields.manufacturer = "MV";
    fields.product = "P";
    fields.assetTag = "T";
    fields.handle = 0x0102;
    fields.chassisHandle = 0x0304;
    fields.containedObjects = {0x0506};
    // The length 17 is 4 + 5 + 5 + 3, the rows below without the strings. Two-byte values go low
    // byte first, so 0x0102 becomes 0x02, 0x01. Version and serial number were not set: they get
    // number 0 and no place in the string set, which makes the asset tag string 3.
    const Bytes expected = {
        0x02, 17,   0x02, 0x01,        // type, length, handle
        1,    2,    0,    0,    3,     // manufacturer#, product#, version#, serial#, asset tag#
        0x09, 0,    0x04, 0x03, 0x0A,  // flags, location#, chassis handle, board type
        1,    0x06, 0x05,              // one contained handle
        'M',  'V',  0,    'P',  0,    'T', 0, 0,
    };
    EXPECT_EQ(sim::Serialize(sim::MakeBaseboard(fields)), expected);
}

TEST(SmbiosTableBuilder, EndsStringSetsAsAsked)
{
    sim::SmbiosStructure s;
    s.type = 0x80;
    s.handle = 0x0001;
    const Bytes header = {0x80, 4, 0x01, 0x00};

    // Both strings and ending are overwritten on each call, so no case depends on the one before
    // it.
    const auto with = [&](std::vector<std::string> strings, sim::SetEnding ending) {
        s.strings = std::move(strings);
        s.ending = ending;
        return sim::Serialize(s);
    };
    auto expect = [&](Bytes tail) {
        Bytes out = header;
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    EXPECT_EQ(with({}, sim::SetEnding::Terminated), expect({0, 0}));
    EXPECT_EQ(with({"AB"}, sim::SetEnding::Terminated), expect({'A', 'B', 0, 0}));
    EXPECT_EQ(with({"AB"}, sim::SetEnding::MissingFinalZero), expect({'A', 'B', 0}));
    EXPECT_EQ(with({"AB"}, sim::SetEnding::MissingBothZeros), expect({'A', 'B'}));
    EXPECT_EQ(with({}, sim::SetEnding::MissingFinalZero), expect({0}));
    EXPECT_EQ(with({}, sim::SetEnding::MissingBothZeros), expect({}));
}

TEST(SmbiosTableBuilder, TruncatedShapeEndsInsideTheProductString)
{
    sim::BaseboardFields board = sim::DefaultBaseboard();
    board.product = "QUANDEL Travel K2210";
    const Bytes full = *sim::BuildShape("typical", board);
    const Bytes cut = *sim::BuildShape("truncated", board);
    ASSERT_LT(cut.size(), full.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));
    // The explicit length 13 keeps the zero inside the literal, which would otherwise end the
    // string at "KA". Ten of the product's 20 characters survive the cut.
    const std::string tail(cut.end() - 13, cut.end());
    EXPECT_EQ(tail, std::string("KA\0QUANDEL Tr", 13));
}

TEST(SmbiosShapes, EveryNamedShapeBuildsAndUnknownOnesDoNot)
{
    for (const std::string& name : sim::ShapeNames()) {
        EXPECT_TRUE(sim::BuildShape(name, sim::DefaultBaseboard()).has_value()) << name;
        EXPECT_FALSE(sim::DescribeShape(name).empty()) << name;
    }
    EXPECT_FALSE(sim::BuildShape("no-such-shape", sim::DefaultBaseboard()).has_value());
}

}  // namespace
