#include "app/ProgramFolder.h"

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

std::string Folder(const std::string& path, LeadBytePredicate isLeadByte)
{
    return path.substr(0, ProgramFolderLength(path.data(), path.size(), isLeadByte));
}

TEST(ProgramFolderTest, EndsAtTheLastBackslashWhichStays)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\tavrin-app\\Tavrin.exe", "C:\\tavrin-app\\"},
        {"C:\\Tavrin.exe", "C:\\"},  // the root stays a root, not "C:"
        {"C:\\a\\b\\c\\Tavrin.exe", "C:\\a\\b\\c\\"},
        {"\\\\server\\share\\Tavrin.exe", "\\\\server\\share\\"},
        {"Tavrin.exe", ""},  // no folder at all
        {"C:Tavrin.exe", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Folder(c.path, &NoLeadBytes), c.folder) << c.path;
}

TEST(ProgramFolderTest, ATrailByteThatLooksLikeABackslashDoesNotEndTheFolder)
{
    // 0x95 0x5C is one Shift-JIS character whose second byte is '\'.
    const std::string path = "C:\\\x95\x5C\\x\x95\x5C.exe";
    EXPECT_EQ(Folder(path, &ShiftJisLeadBytes), "C:\\\x95\x5C\\");
    // Read byte by byte, the same path would end the folder inside the name.
    EXPECT_EQ(Folder(path, &NoLeadBytes), "C:\\\x95\x5C\\x\x95\x5C");
    // A lead byte as the very last byte has no trail byte to take.
    const std::string cut = "C:\\app\\\x95";
    EXPECT_EQ(Folder(cut, &ShiftJisLeadBytes), "C:\\app\\");
}

TEST(ProgramFolderTest, ReadsOnlyTheGivenLength)
{
    // The bytes after the length are not the path's: here a backslash.
    const char buffer[] = {'C', ':', '\\', 'a', '\\', 'T', '\\'};
    EXPECT_EQ(ProgramFolderLength(buffer, 5, &NoLeadBytes), 5u);
    EXPECT_EQ(ProgramFolderLength(buffer, 4, &NoLeadBytes), 3u);
}

}  // namespace
