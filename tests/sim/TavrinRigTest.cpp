// The rig's own file writes, which the program under test may be reading.
#include "sim/rig/TavrinRig.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TempFile(const char* name)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + name;
}

// As the bridge stand-in opens the camera state while it answers a query.
HANDLE OpenAsTheBridgeReads(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD WINAPI LetGoSoon(void* reader)
{
    Sleep(200);  // the reader's hold on the file: the write must outlast it
    CloseHandle(static_cast<HANDLE>(reader));
    return 0;
}

TEST(WriteFileBytesTest, AWriteWhileTheFileIsReadLandsOnceTheReaderLetsGo)
{
    const std::string path = TempFile("tavrin-rig-write.txt");
    ASSERT_TRUE(rig::WriteFileBytes(path, "on\r\n", 4));
    HANDLE reader = OpenAsTheBridgeReads(path);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE release = CreateThread(nullptr, 0, &LetGoSoon, reader, 0, nullptr);
    ASSERT_NE(release, nullptr);
    const bool written = rig::WriteFileBytes(path, "off\r\n", 5);
    WaitForSingleObject(release, INFINITE);
    CloseHandle(release);
    EXPECT_TRUE(written);
    EXPECT_EQ(rig::ReadFileText(path), "off\r\n");
    DeleteFileA(path.c_str());
}

}  // namespace
