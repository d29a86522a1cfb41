/*
 * Checks that CString owns its text: construction and copying duplicate the characters, while
 * moving hands the same storage on. Each test builds strings, changes, moves or empties one of
 * them, and then reads the text back through the conversion to const char*, GetString or
 * GetBuffer. An empty string reads as "" but has a null GetBuffer, and several tests rely on that
 * difference.
 */
#include "winlib/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

TEST(StringTest, ConstructionCopiesTheTextUpToItsZero)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const char highBytes[] = "\xC9t\xE9 \x81\x40";  // ANSI and double-byte bytes are kept as they are
    // The last source has a zero after four characters, so only "stop" is copied and the length is
    // 4.
    const Case cases[] = {
        {nullptr, ""},          {"", ""},
        {"-q", "-q"},           {"WEBCAM OFF", "WEBCAM OFF"},
        {highBytes, highBytes}, {"stop\0hidden", "stop"},
    };
    for (const Case& c : cases) {
        const CString s(c.text);
        EXPECT_STREQ(s, c.expected);
        EXPECT_STREQ(s.GetString(), c.expected);
        EXPECT_EQ(s.GetLength(), static_cast<int>(std::strlen(c.expected)));
        EXPECT_EQ(s.IsEmpty(), *c.expected == '\0');
        // Never the caller's storage.
        if (c.text && *c.text) EXPECT_NE(s.GetString(), c.text);
    }
    CString defaulted;
    EXPECT_STREQ(defaulted, "");
    EXPECT_TRUE(defaulted.IsEmpty());
    // No storage is held for an empty text, so code that writes through GetBuffer must check for
    // null first.
    EXPECT_EQ(defaulted.GetBuffer(), nullptr);
}

TEST(StringTest, TheSourceMayChangeOrGoAwayAfterConstruction)
{
    char source[] = "MORVANE TEKNIKA";
    CString s(source);
    // Overwrites the 15 characters and leaves the terminator, so a string still pointing here
    // would read as fifteen x's.
    std::memset(source, 'x', sizeof source - 1);
    EXPECT_STREQ(s, "MORVANE TEKNIKA");

    auto* heap = new std::string("QB4R");
    CString fromHeap(heap->c_str());
    delete heap;  // AddressSanitizer reports a copy that still points here
    EXPECT_STREQ(fromHeap, "QB4R");
}

TEST(StringTest, CopiesAreIndependent)
{
    CString original("webcam on");
    CString copy(original);
    CString assigned;
    assigned = original;
    // Fatal checks, because the writes below would otherwise change the original's characters too.
    ASSERT_NE(copy.GetBuffer(), original.GetBuffer());
    ASSERT_NE(assigned.GetBuffer(), original.GetBuffer());

    copy.GetBuffer()[0] = 'W';
    // Index 6 is the space in "webcam on".
    assigned.GetBuffer()[6] = '_';
    original.Empty();
    EXPECT_STREQ(copy, "Webcam on");
    EXPECT_STREQ(assigned, "webcam_on");
    EXPECT_STREQ(original, "");

    // Assigning over a longer text releases it and takes the new one whole.
    CString target("a much longer text than the source");
    target = CString("short");
    EXPECT_STREQ(target, "short");
    EXPECT_EQ(target.GetLength(), 5);
}

TEST(StringTest, SelfAssignmentKeepsTheText)
{
    CString s("Tavrin");
    const CString& same = s;
    s = same;
    EXPECT_STREQ(s, "Tavrin");
    CString& alias = s;
    // Through the alias, source and target are the same object; releasing the target's text first
    // would lose it.
    s = std::move(alias);
    EXPECT_STREQ(s, "Tavrin");
    // From its own characters: the new text is built before the old goes.
    s = s.GetString() + 2;
    // Two characters into "Tavrin" leaves "vrin", four long.
    EXPECT_STREQ(s, "vrin");
    EXPECT_EQ(s.GetLength(), 4);
}

TEST(StringTest, MovingHandsTheStorageOverAndEmptiesTheSource)
{
    CString source("WEBCAM ON");
    const char* storage = source.GetString();
    CString moved(std::move(source));
    // The same address shows that the text was handed over, not copied.
    EXPECT_EQ(moved.GetString(), storage);
    EXPECT_STREQ(moved, "WEBCAM ON");
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_STREQ(source, "");

    CString target("old");
    target = std::move(moved);
    // Still the first string's storage, now after two moves.
    EXPECT_EQ(target.GetString(), storage);
    EXPECT_TRUE(moved.IsEmpty());
    // A moved-from text is usable again.
    moved = "again";
    EXPECT_STREQ(moved, "again");
}

TEST(StringTest, EqualityIsByteForByteOverTheWholeLength)
{
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    // Prefixes are tried in both orders, so a comparison that stops at the end of the shorter text
    // fails. Null counts as equal to an empty text on either side.
    const Case cases[] = {
        {"QB4R", "QB4R", true},   {"QB4R", "QB4RX", false}, {"QB4RX", "QB4R", false}, {"QB4R", "qb4r", false},
        {"QB4R", "QB4R ", false}, {"", "", true},           {"", nullptr, true},      {nullptr, nullptr, true},
        {"x", nullptr, false},    {"\xE9", "\xC9", false},  {"\xE9", "\xE9", true},
    };
    for (const Case& c : cases) {
        const CString s(c.left);
        // A null char pointer must not be streamed, so the message names it instead.
        EXPECT_EQ(s == c.right, c.equal) << (c.left ? c.left : "(null)") << " vs " << (c.right ? c.right : "(null)");
        EXPECT_EQ(s != c.right, !c.equal);
    }
}

TEST(StringTest, EmptyReleasesTheText)
{
    CString s("caption");
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_STREQ(s, "");
    // Emptying twice must be harmless, as there is no text left to release.
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringTest, BufferAllowsAnInPlaceChangeOfTheSameLength)
{
    CString tail("-Q");
    // The loop ends at the terminator and needs a text that is not empty, since GetBuffer would
    // otherwise be null. Here '-' is left alone and 'Q' becomes 'q'.
    for (char* p = tail.GetBuffer(); *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    EXPECT_TRUE(tail == "-q");
    EXPECT_EQ(tail.GetLength(), 2);
}

}  // namespace
