// Handle owners: each handle released exactly once, by whichever owner ends
// up holding it, and by the release function of its own kind.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "winlib/GdiObject.h"
#include "winlib/KernelHandle.h"
#include "winlib/ScopedHandle.h"

namespace {

std::vector<HANDLE> g_released;

BOOL WINAPI RecordRelease(HANDLE handle)
{
    g_released.push_back(handle);
    return TRUE;
}

using Owner = CScopedHandle<HANDLE, &RecordRelease>;
using InvalidWhenEmptyOwner = CScopedHandle<HANDLE, &RecordRelease, -1>;

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HANDLE Fake(int n)
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x1000 + n));
}

using Handles = std::vector<HANDLE>;

class ScopedHandleTest : public ::testing::Test {
protected:
    void SetUp() override { g_released.clear(); }
};

TEST_F(ScopedHandleTest, ReleasesWhatItOwnsOnceAndNothingWhenEmpty)
{
    {
        Owner empty;
        Owner owner(Fake(1));
        EXPECT_TRUE(empty.IsEmpty());
        EXPECT_FALSE(owner.IsEmpty());
        EXPECT_TRUE(g_released.empty());
    }
    EXPECT_EQ(g_released, Handles{Fake(1)});
}

TEST_F(ScopedHandleTest, MovingHandsTheHandleOnAndItIsReleasedOnce)
{
    {
        Owner first(Fake(1));
        Owner second(std::move(first));
        EXPECT_TRUE(first.IsEmpty());
        EXPECT_EQ(second.Get(), Fake(1));

        // The target's own handle goes at once; the moved one stays alive.
        Owner third(Fake(2));
        third = std::move(second);
        EXPECT_TRUE(second.IsEmpty());
        EXPECT_EQ(third.Get(), Fake(1));
        EXPECT_EQ(g_released, Handles{Fake(2)});

        Owner& same = third;
        third = std::move(same);
        EXPECT_EQ(third.Get(), Fake(1));
        EXPECT_EQ(g_released, Handles{Fake(2)});
    }
    EXPECT_EQ(g_released, (Handles{Fake(2), Fake(1)}));
}

TEST_F(ScopedHandleTest, AttachReleasesThePreviousDetachGivesUpResetReleasesNow)
{
    Owner owner(Fake(1));
    owner.Attach(Fake(2));
    EXPECT_EQ(g_released, Handles{Fake(1)});

    EXPECT_EQ(owner.Detach(), Fake(2));
    EXPECT_TRUE(owner.IsEmpty());

    owner.Attach(Fake(3));
    owner.Reset();
    EXPECT_TRUE(owner.IsEmpty());
    owner.Reset();
    EXPECT_EQ(g_released, (Handles{Fake(1), Fake(3)}));
}

// Kinds whose creating call fails with INVALID_HANDLE_VALUE: that value is
// the empty one, never released, and what a moved-from owner holds.
TEST_F(ScopedHandleTest, InvalidHandleValueIsEmptyWhereTheKindSaysSo)
{
    {
        InvalidWhenEmptyOwner none;
        InvalidWhenEmptyOwner failed(INVALID_HANDLE_VALUE);
        EXPECT_TRUE(none.IsEmpty());
        EXPECT_EQ(none.Get(), INVALID_HANDLE_VALUE);
        EXPECT_TRUE(failed.IsEmpty());

        InvalidWhenEmptyOwner opened(Fake(1));
        InvalidWhenEmptyOwner moved(std::move(opened));
        EXPECT_EQ(opened.Get(), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(moved.IsEmpty());
    }
    EXPECT_EQ(g_released, Handles{Fake(1)});
}

// The real kinds, released through their own functions (WINAPI on 32-bit):
// alive while owned, unknown to the system once the owner has gone.
template <class OwnerType, class Create, class Alive>
void ExpectAliveUntilTheOwnerGoes(const char* kind, Create create, Alive alive)
{
    SCOPED_TRACE(kind);
    decltype(std::declval<OwnerType>().Get()) handle;
    {
        OwnerType owner(create());
        handle = owner.Get();
        ASSERT_FALSE(owner.IsEmpty());
        EXPECT_TRUE(alive(handle));
    }
    EXPECT_FALSE(alive(handle));
}

TEST(ScopedHandleKindsTest, EachKindIsReleasedByItsOwnFunction)
{
    ExpectAliveUntilTheOwnerGoes<CKernelHandle>(
        "event", [] { return CreateEventA(nullptr, TRUE, FALSE, nullptr); },
        [](HANDLE h) {
            DWORD flags = 0;
            return GetHandleInformation(h, &flags) != FALSE;
        });

    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "tsh", 0, path), 0u);
    ExpectAliveUntilTheOwnerGoes<CFileHandle>(
        "file",
        [&] { return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr); },
        [](HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; });
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << "closed, the file is deleted";
    DeleteFileA(path);

    ExpectAliveUntilTheOwnerGoes<CIconHandle>(
        "icon", [] { return CopyIcon(LoadIconA(nullptr, IDI_APPLICATION)); },
        [](HICON h) {
            ICONINFO info{};
            if (!GetIconInfo(h, &info)) return false;
            DeleteObject(info.hbmMask);
            DeleteObject(info.hbmColor);
            return true;
        });

    ExpectAliveUntilTheOwnerGoes<CGdiObject<HBRUSH>>(
        "brush", [] { return CreateSolidBrush(RGB(1, 2, 3)); }, [](HBRUSH h) { return GetObjectType(h) == OBJ_BRUSH; });

    // A memory DC is made by its owner, compatible with the DC given: here
    // the screen's.
    ExpectAliveUntilTheOwnerGoes<CMemoryDC>(
        "memory DC", [] { return static_cast<HDC>(nullptr); }, [](HDC h) { return GetObjectType(h) == OBJ_MEMDC; });
}

// A hook cannot be asked whether it is still installed without removing
// it; removing it again fails once the owner has removed it.
TEST(ScopedHandleKindsTest, AHookIsRemovedWhenItsOwnerGoes)
{
    HHOOK hook;
    {
        const CHookHandle owner(SetWindowsHookExA(WH_GETMESSAGE, &PassOn, nullptr, GetCurrentThreadId()));
        hook = owner.Get();
        ASSERT_FALSE(owner.IsEmpty());
    }
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
}

}  // namespace
