// A modal dialog whose window cannot be bound to its object: the window must
// go before anyone sees it and DoModal must end at once, since a window left
// to the default processing alone would be shown by the modal loop and would
// never end it.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/ImportPatch.h"
#include "tests/ThreadWindows.h"
#include "winlib/Dialog.h"

namespace {

constexpr UINT kTestDialog = 201;  // DialogTestResources.rc

BOOL WINAPI RefuseSetProp(HWND, LPCSTR, HANDLE)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

LONG_PTR WINAPI RefuseSetWindowLongPtr(HWND, int, LONG_PTR)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

// 32-bit Windows has no SetWindowLongPtrA: the headers make it SetWindowLongA.
#ifdef _WIN64
constexpr char kSetWindowLongPtr[] = "SetWindowLongPtrA";
#else
constexpr char kSetWindowLongPtr[] = "SetWindowLongA";
#endif

class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(kTestDialog) {}
    BOOL OnInitDialog() override
    {
        initialised = true;
        // Ends the loop as soon as it runs: the control case.
        PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return FALSE;
    }
    bool initialised = false;
};

// Any top-level window of this thread that is shown, however briefly (the
// dialog's buttons are shown as they are made, inside the hidden dialog).
bool g_shown = false;
LRESULT CALLBACK WatchShows(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && msg->message == WM_SHOWWINDOW && msg->wParam &&
        !(GetWindowLongA(msg->hwnd, GWL_STYLE) & WS_CHILD)) {
        g_shown = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(DialogTest, AWindowThatCannotBeBoundIsNeverShownAndDoModalEndsAtOnce)
{
    struct Case {
        const char* function;
        const void* standIn;
    };
    const Case cases[] = {
        {"SetPropA", reinterpret_cast<const void*>(&RefuseSetProp)},
        {kSetWindowLongPtr, reinterpret_cast<const void*>(&RefuseSetWindowLongPtr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const int before = ThreadWindows();
        HHOOK watch = SetWindowsHookExA(WH_CALLWNDPROC, &WatchShows, nullptr, GetCurrentThreadId());
        ASSERT_NE(watch, nullptr);
        g_shown = false;
        // Were the modal loop to run, this would end it (with -1 as well):
        // the quit message still waiting afterwards shows that it never ran.
        PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0);
        CTestDialog dialog;
        INT_PTR result = 0;
        {
            ImportPatch refuse("user32.dll", c.function, c.standIn);
            ASSERT_TRUE(refuse.Applied());
            result = dialog.DoModal();
        }
        UnhookWindowsHookEx(watch);
        MSG quit;
        const bool quitLeft = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;

        EXPECT_EQ(result, -1);
        EXPECT_TRUE(quitLeft) << "the modal loop ran";
        EXPECT_FALSE(dialog.initialised);
        EXPECT_FALSE(g_shown);
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
        EXPECT_EQ(ThreadWindows(), before) << "a window stayed";
    }

    // The same dialog with nothing refused runs and ends by its OK.
    CTestDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

}  // namespace
