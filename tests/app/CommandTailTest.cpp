#include "app/CommandTail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool NoLeadBytes(unsigned char)
{
    return false;
}

// Shift-JIS style: 0x81-0x9F and 0xE0-0xFC open a double-byte character.
bool ShiftJisLeadBytes(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

struct Case {
    const char* line;
    const char* tail;
};

TEST(CommandTailTest, TailFollowsTheProgramNameAndItsBlanks)
{
    const Case cases[] = {
        {"Tavrin.exe", ""},
        {"Tavrin.exe ", ""},
        {"Tavrin.exe -q", "-q"},
        {"Tavrin.exe     -q", "-q"},
        {"Tavrin.exe \t\x01 -q", "-q"},  // every code from 0x01 to 0x20 is skipped
        {"Tavrin.exe -q ", "-q "},       // trailing blanks stay
        {"Tavrin.exe -q -x", "-q -x"},
        {"\"C:\\Program Files\\Tavrin.exe\" -q", "-q"},  // the blank inside quotes is part of the name
        {"\"C:\\Program Files\\Tavrin.exe\"-q", ""},     // no blank after the quote: still the name
        {"\"C:\\a b\\Tavrin.exe -q", ""},                // an unclosed quote runs to the end
        {"a\"b c\"d -q", "-q"},                          // quotes toggle anywhere in the name
        {"Tavrin.exe \"-q\"", "\"-q\""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const char* tail = FindCommandTail(c.line, &NoLeadBytes);
        EXPECT_STREQ(tail, c.tail) << "line [" << c.line << "]";
        EXPECT_GE(tail, c.line);
        EXPECT_LE(tail, c.line + std::string(c.line).size()) << "points into the line";
    }
}

TEST(CommandTailTest, DoubleByteCharacterCountsAsOne)
{
    // The trail bytes here are 0x22 (a quote) and 0x20 (a blank): as trail
    // bytes they neither toggle quoting nor end the name.
    const Case cases[] = {
        {"\x81\x22name -q", "-q"},
        {"\"\x81\x22\" -q", "-q"},
        {"ab\x81\x20"
         "cd -q",
         "-q"},
        {"Tavrin.exe \x81", "\x81"},  // a lead byte at the very end stands alone
        {"\x81", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FindCommandTail(c.line, &ShiftJisLeadBytes), c.tail);
    }
    // Read as single bytes, the same line splits at the blank trail byte.
    EXPECT_STREQ(FindCommandTail("ab\x81\x20"
                                 "cd -q",
                                 &NoLeadBytes),
                 "cd -q");
}

TEST(CommandTailTest, LeadBytesWithoutTheirTrailBytesNeverMakeAQuitRequest)
{
    // A lead byte takes whatever follows as its trail byte: the blank that
    // should separate the name, or the quote that should close it.
    const Case cases[] = {
        {"Tavrin.exe\x81 -q", ""},        // the blank is eaten: "-q" stays part of the name
        {"\"Tavrin.exe\x81\" -q", ""},    // the closing quote is eaten: the name runs to the end
        {"Tavrin.exe -q\x81", "-q\x81"},  // a lone lead byte at the very end stays in the tail
        {"Tavrin.exe \x81-q", "\x81-q"}, {"Tavrin.exe \x81", "\x81"},
    };
    for (const Case& c : cases) {
        const char* tail = FindCommandTail(c.line, &ShiftJisLeadBytes);
        EXPECT_STREQ(tail, c.tail) << "line [" << c.line << "]";
        EXPECT_FALSE(IsQuitRequest(tail)) << "line [" << c.line << "]";
    }
}

TEST(CommandTailTest, OnlyTheExactLoweredTailIsAQuitRequest)
{
    EXPECT_TRUE(IsQuitRequest("-q"));
    for (const char* other : {"", "-", "q", "-q ", " -q", "-qx", "/q", "--q", "\"-q\"", "-Q", "-q\t"}) {
        EXPECT_FALSE(IsQuitRequest(other)) << "[" << other << "]";
    }
}

}  // namespace
