/*
 * Feeds byte-exact firmware tables to FindBaseboardRecord and ParseBaseboard and compares what
 * comes back with values worked out by hand. Each table is a plain byte vector, written out
 * literally or serialized by the simulator, and TableOf turns it into the RawSmbiosTable the
 * parser takes. Results are checked on two levels: the raw numbers, and the pointers, which must
 * lead into the table's own buffer. For that reason the table has to stay alive for as long as a
 * test looks at the strings or contained handles of its BaseboardInfo. Malformed tables must yield
 * no record, while short records yield zeros and null pointers for what they lack.
 */
#include "platform/BaseboardParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/smbios/SmbiosTableBuilder.h"
#include "tests/platform/TableBytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::BaseboardFields;
using sim::SmbiosTableBuilder;

// Written out by hand rather than with the builder, so that the builder
// and the parser cannot share a misreading of the layout.
const Bytes kHandWritten = {
    // type 0, L 4, handle 0x0000, no strings
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    // type 2, L 19, handle 0x1234
    0x02,
    0x13,
    0x34,
    0x12,
    0x01,
    0x02,
    0x03,
    0x00,
    0x04,  // manufacturer, product, version, serial (none), asset tag
    0x09,  // feature flags
    0x00,  // location (none)
    0x78,
    0x56,  // chassis handle 0x5678
    0x0A,  // board type
    0x02,
    0x11,
    0x00,
    0x22,
    0x01,  // two contained handles: 0x0011, 0x0122
    'M',
    'O',
    'R',
    'V',
    'A',
    'N',
    'E',
    ' ',
    'T',
    'E',
    'K',
    'N',
    'I',
    'K',
    'A',
    0x00,
    'Q',
    'B',
    '4',
    'R',
    0x00,
    'R',
    'e',
    'v',
    ' ',
    'A',
    0x00,
    'T',
    'A',
    'G',
    0x00,
    0x00,
    // type 127, L 4, handle 0xFEFF, no strings
    0x7F,
    0x04,
    0xFF,
    0xFE,
    0x00,
    0x00,
};
// The type 0 structure before the board takes four header bytes and two closing zeros, so the
// board's type byte sits at index 6.
constexpr std::size_t kHandWrittenBoard = 6;

// Two-byte values are stored low byte first: 0x34, 0x12 must come out as 0x1234, and 0x78, 0x56 as
// 0x5678.
TEST(ParseBaseboard, DecodesEveryFieldOfAHandWrittenRecord)
{
    const RawSmbiosTable table = TableOf(kHandWritten);
    BaseboardInfo info;
    ASSERT_TRUE(ParseBaseboard(table, info));

    EXPECT_EQ(info.type, 2);
    EXPECT_EQ(info.length, 0x13);
    EXPECT_EQ(info.handle, 0x1234);
    EXPECT_EQ(info.manufacturer, 1);
    EXPECT_EQ(info.product, 2);
    EXPECT_EQ(info.version, 3);
    // Zero means "no string" and takes no place in the set. The asset tag is therefore number 4
    // and names the fourth string, TAG, although one field before it is empty.
    EXPECT_EQ(info.serialNumber, 0);
    EXPECT_EQ(info.assetTag, 4);
    EXPECT_EQ(info.featureFlags, 0x09);
    EXPECT_EQ(info.locationInChassis, 0);
    EXPECT_EQ(info.chassisHandle, 0x5678);
    EXPECT_EQ(info.boardType, 0x0A);
    EXPECT_EQ(info.containedObjectCount, 2);

    EXPECT_STREQ(info.manufacturerString, "MORVANE TEKNIKA");
    EXPECT_STREQ(info.productString, "QB4R");
    EXPECT_STREQ(info.versionString, "Rev A");
    EXPECT_STREQ(info.assetTagString, "TAG");
    // A field with number 0 gives a null pointer, not an empty string, so callers have to check
    // before they print or compare.
    EXPECT_EQ(info.serialNumberString, nullptr);
    EXPECT_EQ(info.locationInChassisString, nullptr);
}

TEST(ParseBaseboard, ReferencesPointIntoTheTableBytes)
{
    const RawSmbiosTable table = TableOf(kHandWritten);
    const std::uint8_t* base = table.data.get();
    BaseboardInfo info;
    ASSERT_TRUE(ParseBaseboard(table, info));

    // The string set begins right after the formatted area: 6 + 0x13 = 25. The manufacturer is 15
    // characters plus its zero, which puts the product 16 bytes further on.
    const std::uint8_t* strings = base + kHandWrittenBoard + 0x13;
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(info.manufacturerString), strings);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(info.productString), strings + 16);

    // The count byte is at offset 14 of the record, so the contained handles start at offset 15
    // and follow each other every two bytes.
    EXPECT_EQ(info.containedObjects[0], base + kHandWrittenBoard + 15);
    EXPECT_EQ(info.containedObjects[1], base + kHandWrittenBoard + 17);
    // The entries point at unaligned bytes rather than at decoded numbers, so the reader of an
    // entry joins the halves itself: 0x22 | (0x01 << 8) = 0x0122.
    EXPECT_EQ(info.containedObjects[0][0] | (info.containedObjects[0][1] << 8), 0x0011);
    EXPECT_EQ(info.containedObjects[1][0] | (info.containedObjects[1][1] << 8), 0x0122);
    // Entries beyond the count of two stay null, which lets a caller tell a used entry from an
    // unused one without the count.
    for (std::size_t i = 2; i < info.containedObjects.size(); ++i) {
        ASSERT_EQ(info.containedObjects[i], nullptr) << "entry " << i;
    }
}

// Each case: a table, and where its first baseboard starts (-1: none).
struct FindCase {
    const char* name;
    Bytes table;
    // Signed, so that -1 can stand for "no board" beside the real offsets, which start at 0.
    long expectedOffset;
};

// Joins the parts in the order given with nothing between them, so the offset of a part is the sum
// of the sizes before it.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Only manufacturer and product are set here. The other fields keep the builder's defaults, and
// some tests below rely on those, such as handle 0x0002 and feature flags 0x09.
BaseboardFields Board(const std::string& product = "QB4R")
{
    BaseboardFields fields;
    fields.manufacturer = "MORVANE TEKNIKA";
    fields.product = product;
    return fields;
}

Bytes Serialized(const sim::SmbiosStructure& s)
{
    return sim::Serialize(s);
}

std::vector<FindCase> FindCases()
{
    const Bytes bios = Serialized(sim::MakeBiosInformation("Vendor", "1.0"));
    const Bytes end = Serialized(sim::MakeEndOfTable());
    const Bytes board = Serialized(sim::MakeBaseboard(Board()));
    // Length 6 covers the header and two data bytes; with the two closing zeros the structure is 8
    // bytes long, which is the offset expected for the board behind it.
    const Bytes bareType9 = {0x09, 0x06, 0x10, 0x00, 0xAA, 0xBB, 0x00, 0x00};  // no strings

    // The boards with a damaged ending are placed last in their tables. Were anything to follow,
    // its bytes could supply the zeros and the record would look complete.
    sim::SmbiosStructure unterminated = sim::MakeBaseboard(Board());
    unterminated.ending = sim::SetEnding::MissingBothZeros;
    sim::SmbiosStructure halfTerminated = sim::MakeBaseboard(Board());
    halfTerminated.ending = sim::SetEnding::MissingFinalZero;
    sim::SmbiosStructure overlong = sim::MakeBaseboard(Board());
    // Declares 240 bytes of formatted area, far more than the record has, so the walk would have
    // to leave the table to find the strings.
    overlong.declaredLength = 0xF0;

    // Two rules show in the expected offsets. A type 127 structure does not stop the search, so a
    // board behind it is still found. A structure that cannot be walked does stop it, even with a
    // good board behind, because the next start is only known from the length and the closing
    // zeros. The smallest cases pin the ending: four header bytes followed by no zero, or by just
    // one, are not a complete record.
    return {
        {"board first", Concat({board, end}), 0},
        {"after a structure with strings", Concat({bios, board, end}), static_cast<long>(bios.size())},
        {"after a structure without strings", Concat({bareType9, board}), 8},
        {"after the end-of-table structure", Concat({bios, end, board}), static_cast<long>(bios.size() + end.size())},
        {"first of two boards", Concat({board, board}), 0},
        {"no type 2", Concat({bios, end}), -1},
        {"empty table", {}, -1},
        {"only a type byte", {0x02}, -1},
        {"formatted area past the end", {0x02, 0x0F, 0x00, 0x00, 0x01}, -1},
        {"formatted area exactly to the end", {0x02, 0x04, 0x00, 0x00}, -1},
        {"one zero after the formatted area", {0x02, 0x04, 0x00, 0x00, 0x00}, -1},
        {"board without its closing zeros", Concat({bios, Serialized(unterminated)}), -1},
        {"board without the set's closing zero", Concat({bios, Serialized(halfTerminated)}), -1},
        {"length byte points past the table", Concat({bios, Serialized(overlong)}), -1},
        {"a lone type byte after a structure", Concat({bios, {0x02}}), -1},
        {"board behind a malformed structure", Concat({{0x01, 0x40, 0x00, 0x00}, board}), -1},
    };
}

TEST(FindBaseboardRecord, FindsTheFirstTypeTwoStructureOrNone)
{
    for (const FindCase& c : FindCases()) {
        SCOPED_TRACE(c.name);
        const RawSmbiosTable table = TableOf(c.table);
        const std::uint8_t* found = FindBaseboardRecord(table);
        if (c.expectedOffset < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Comparing addresses rather than contents matters for the two equal boards, where the
            // second would match the first byte for byte.
            EXPECT_EQ(found, table.data.get() + c.expectedOffset);
        }
    }
}

TEST(FindBaseboardRecord, TableWithoutBufferHasNone)
{
    // A default table has neither buffer nor length; the second check then sets the length alone,
    // so both members have to be looked at.
    RawSmbiosTable table;
    EXPECT_EQ(FindBaseboardRecord(table), nullptr);
    table.length = 32;  // a length without a buffer must not be trusted
    EXPECT_EQ(FindBaseboardRecord(table), nullptr);
}

// The buffer holds a complete board here, but the length alone decides how much of it may be read.
TEST(FindBaseboardRecord, ZeroLengthHidesTheBytes)
{
    RawSmbiosTable table = TableOf(Serialized(sim::MakeBaseboard(Board())));
    table.length = 0;
    EXPECT_EQ(FindBaseboardRecord(table), nullptr);
}

// Fills a few fields of each kind with values no test table produces. The marker is static, so two
// calls return the same pointers and their results can be compared field by field.
BaseboardInfo Sentinel()
{
    static const char marker[] = "marker";
    BaseboardInfo info;
    info.type = 0xEE;
    info.handle = 0xBEEF;
    info.manufacturer = 7;
    info.containedObjectCount = 9;
    info.containedObjects[3] = reinterpret_cast<const std::uint8_t*>(marker);
    info.manufacturerString = marker;
    info.locationInChassisString = marker;
    return info;
}

TEST(ParseBaseboard, LeavesInfoUntouchedWhenThereIsNoBoard)
{
    const Bytes noBoard = Concat({Serialized(sim::MakeBiosInformation("V", "1")), Serialized(sim::MakeEndOfTable())});
    // Covers both ways to have no board: a well-formed table without a type 2 structure, and a
    // table with no bytes at all.
    for (const Bytes& bytes : {noBoard, Bytes{}}) {
        const RawSmbiosTable table = TableOf(bytes);
        BaseboardInfo info = Sentinel();
        EXPECT_FALSE(ParseBaseboard(table, info));
        const BaseboardInfo expected = Sentinel();
        EXPECT_EQ(info.type, expected.type);
        EXPECT_EQ(info.handle, expected.handle);
        EXPECT_EQ(info.manufacturer, expected.manufacturer);
        EXPECT_EQ(info.containedObjectCount, expected.containedObjectCount);
        // Compares the pointers entry by entry, so both the marker in entry 3 and the null entries
        // around it must be unchanged.
        EXPECT_EQ(info.containedObjects, expected.containedObjects);
        EXPECT_EQ(info.manufacturerString, expected.manufacturerString);
        EXPECT_EQ(info.locationInChassisString, expected.locationInChassisString);
    }
}

TEST(ParseBaseboard, EmptiesInfoBeforeFillingIt)
{
    // A short record: fields past its formatted area are not in it, so
    // nothing of the previous content may survive there.
    BaseboardFields fields = Board();
    fields.formattedLength = 8;  // up to and including version#
    const RawSmbiosTable table = TableOf(Serialized(sim::MakeBaseboard(fields)));

    BaseboardInfo info = Sentinel();
    ASSERT_TRUE(ParseBaseboard(table, info));
    EXPECT_EQ(info.type, 2);
    EXPECT_EQ(info.length, 8);
    EXPECT_EQ(info.handle, 0x0002);
    // The string set starts where the length byte says the formatted area ends, here at offset 8,
    // so strings still resolve in a shortened record.
    EXPECT_STREQ(info.manufacturerString, "MORVANE TEKNIKA");
    EXPECT_STREQ(info.productString, "QB4R");
    EXPECT_EQ(info.serialNumber, 0);
    // The flags are at offset 9, past the 8 declared bytes. Zero shows that the parser did not
    // read on into the string set, which starts at offset 8.
    EXPECT_EQ(info.featureFlags, 0);
    EXPECT_EQ(info.chassisHandle, 0);
    EXPECT_EQ(info.containedObjectCount, 0);
    // Entry 3 and the location string held the marker before the call, so null here proves that
    // they were reset.
    EXPECT_EQ(info.containedObjects[3], nullptr);
    EXPECT_EQ(info.locationInChassisString, nullptr);
}

TEST(ParseBaseboard, FieldsCutByTheLengthByteReadAsZero)
{
    // L = 12 ends in the middle of the two-byte chassis handle.
    BaseboardFields fields = Board();
    fields.chassisHandle = 0x4321;
    // Twelve bytes cover offsets 0 to 11, while the chassis handle takes 11 and 12. Half a word
    // counts as absent: the result is 0, not the 0x21 of its low byte.
    fields.formattedLength = 12;
    const RawSmbiosTable table = TableOf(Serialized(sim::MakeBaseboard(fields)));
    BaseboardInfo info;
    ASSERT_TRUE(ParseBaseboard(table, info));
    EXPECT_EQ(info.featureFlags, 0x09);
    EXPECT_EQ(info.chassisHandle, 0);
    EXPECT_EQ(info.boardType, 0);
}

TEST(ParseBaseboard, ContainedHandlesOnlyInsideTheFormattedArea)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> handles;
        std::optional<std::uint8_t> formattedLength;
        // The count is reported as the record states it, whereas references are only given for
        // handles that lie wholly inside the formatted area. With L = 18 the first handle takes
        // offsets 15 and 16, and the second has only offset 17 left, so a count of 3 comes with 1
        // reference.
        std::uint8_t expectedCount;
        std::size_t expectedReferences;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt, 0, 0},
        {"three", {0x0101, 0x0202, 0x0303}, std::nullopt, 3, 3},
        {"count says three, area holds one and a half", {0x0101, 0x0202, 0x0303}, 15 + 3, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseboardFields fields = Board();
        fields.containedObjects = c.handles;
        // An unset length leaves the builder to declare the record's full size; a set one cuts the
        // formatted area short.
        fields.formattedLength = c.formattedLength;
        const RawSmbiosTable table = TableOf(Serialized(sim::MakeBaseboard(fields)));
        BaseboardInfo info;
        ASSERT_TRUE(ParseBaseboard(table, info));
        EXPECT_EQ(info.containedObjectCount, c.expectedCount);
        for (std::size_t i = 0; i < info.containedObjects.size(); ++i) {
            if (i < c.expectedReferences) {
                ASSERT_NE(info.containedObjects[i], nullptr) << i;
                EXPECT_EQ(info.containedObjects[i][0] | (info.containedObjects[i][1] << 8), c.handles[i]);
            } else {
                ASSERT_EQ(info.containedObjects[i], nullptr) << i;
            }
        }
    }
}

TEST(ParseBaseboard, ResolvesStringNumbersWithinTheSetOnly)
{
    struct Case {
        const char* name;
        std::vector<std::string> strings;
        std::uint8_t productNumber;
        const char* expected;  // null: none
    };
    const Case cases[] = {
        {"first", {"A1", "B22", "C333"}, 1, "A1"},
        {"last", {"A1", "B22", "C333"}, 3, "C333"},
        {"one past the last", {"A1", "B22"}, 3, nullptr},
        {"far past the last", {"A1", "B22"}, 255, nullptr},
        {"zero", {"A1", "B22"}, 0, nullptr},
        {"any number in an empty set", {}, 1, nullptr},
        {"third in an empty set", {}, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SmbiosStructure s = sim::MakeBaseboard(Board());
        s.strings = c.strings;
        // The formatted vector leaves out the four header bytes, so index 1 is offset 5 of the
        // record.
        s.formatted[1] = c.productNumber;  // offset 5: product#
        const RawSmbiosTable table = TableOf(Serialized(s));
        BaseboardInfo info;
        ASSERT_TRUE(ParseBaseboard(table, info));
        // The raw number is kept even when it names no string, so 255 is reported as 255 beside a
        // null pointer.
        EXPECT_EQ(info.product, c.productNumber);
        if (c.expected == nullptr) {
            EXPECT_EQ(info.productString, nullptr);
        } else {
            EXPECT_STREQ(info.productString, c.expected);
        }
    }
}

TEST(ParseBaseboard, NumbersAreNotResolvedAsStrings)
{
    // Feature flags 1 and board type 2 would name strings if they were
    // taken for string numbers; no string field may pick them up.
    BaseboardFields fields;
    fields.featureFlags = 1;
    fields.boardType = 2;
    // The product is the only string given, so a field that wrongly took the flags value 1 for a
    // string number would come back as ONLY.
    fields.product = "ONLY";
    const RawSmbiosTable table = TableOf(Serialized(sim::MakeBaseboard(fields)));
    BaseboardInfo info;
    ASSERT_TRUE(ParseBaseboard(table, info));
    EXPECT_EQ(info.manufacturerString, nullptr);
    EXPECT_STREQ(info.productString, "ONLY");
    EXPECT_EQ(info.versionString, nullptr);
    EXPECT_EQ(info.serialNumberString, nullptr);
    EXPECT_EQ(info.assetTagString, nullptr);
    EXPECT_EQ(info.locationInChassisString, nullptr);
}

TEST(ParseBaseboard, OnlyTheFirstBoardIsDecoded)
{
    // Handle and product both differ from the first board's, so a mix of the two records would
    // show.
    BaseboardFields second = Board("QB4RX");
    second.handle = 0x0099;
    const Bytes bytes = SmbiosTableBuilder().AddBaseboard(Board("FIRST")).AddBaseboard(second).Build();
    const RawSmbiosTable table = TableOf(bytes);
    BaseboardInfo info;
    ASSERT_TRUE(ParseBaseboard(table, info));
    EXPECT_EQ(info.handle, 0x0002);
    EXPECT_STREQ(info.productString, "FIRST");
}

}  // namespace
