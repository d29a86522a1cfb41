#include "webcam/CameraKeyHook.h"

#include "app/Messages.h"
#include "app/TavrinApp.h"
#include "winlib/Wnd.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Posted {
    WPARAM wParam;
    LPARAM lParam;
};

// Takes every WM_CAMERA_KEY out of this thread's queue: those posted to
// window, or with window null those posted to no window.
std::vector<Posted> TakeCameraKeyPosts(HWND window)
{
    std::vector<Posted> posted;
    MSG msg;
    HWND filter = window ? window : reinterpret_cast<HWND>(-1);
    while (PeekMessageA(&msg, filter, WM_CAMERA_KEY, WM_CAMERA_KEY, PM_REMOVE)) {
        posted.push_back({msg.wParam, msg.lParam});
    }
    return posted;
}

KBDLLHOOKSTRUCT Event(DWORD vkCode, DWORD scanCode, DWORD flags)
{
    KBDLLHOOKSTRUCT event{};
    event.vkCode = vkCode;
    event.scanCode = scanCode;
    event.flags = flags;
    event.time = 1234;
    return event;
}

// The application object as start-up leaves it while the main window runs:
// the one CTavrinApp, the main window (a window of this thread) published
// for the hook, the busy flag clear. The hook's own thread plays no part
// here: these tests call the procedure directly.
class CameraKeyHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AfxGetApp(), &m_app);
        ASSERT_TRUE(m_mainWnd.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr));
        m_app.m_pMainWnd = &m_mainWnd;
        m_app.m_hMainWindow = m_mainWnd.m_hWnd;
        m_app.m_bHookBusy = FALSE;
        TakeCameraKeyPosts(m_mainWnd.m_hWnd);
        TakeCameraKeyPosts(nullptr);
    }
    void TearDown() override
    {
        m_app.m_hMainWindow = nullptr;
        m_app.m_pMainWnd = nullptr;
        m_mainWnd.DestroyWindow();
    }

    // Nothing went to the main window, nor into this thread's own queue.
    void ExpectNothingPosted(const char* what)
    {
        EXPECT_TRUE(TakeCameraKeyPosts(m_mainWnd.m_hWnd).empty()) << what;
        EXPECT_TRUE(TakeCameraKeyPosts(nullptr).empty()) << what;
    }

    LRESULT Hook(WPARAM message, KBDLLHOOKSTRUCT event)
    {
        return CameraKeyHook(HC_ACTION, message, reinterpret_cast<LPARAM>(&event));
    }

    CTavrinApp m_app;
    CWnd m_mainWnd;
};

TEST_F(CameraKeyHookTest, PostsOneCameraKeyMessageWithZeroParametersOnTheKeyGoingDown)
{
    Hook(WM_KEYDOWN, Event(0xFF, 3, LLKHF_EXTENDED));

    const auto posted = TakeCameraKeyPosts(m_mainWnd.m_hWnd);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_FALSE(m_app.m_bHookBusy);
}

TEST_F(CameraKeyHookTest, AnyVirtualKeyAndEveryRepeatPosts)
{
    const DWORD vkCodes[] = {0, '2', VK_F13, 0xFF};
    for (DWORD vk : vkCodes) Hook(WM_KEYDOWN, Event(vk, 3, LLKHF_EXTENDED));
    // Auto-repeat is a stream of key-downs: no debouncing.
    EXPECT_EQ(TakeCameraKeyPosts(m_mainWnd.m_hWnd).size(), std::size(vkCodes));
}

// Which events count is the predicate's table (CameraKeyFilterTest). Here:
// the hook hands it the message, the scan code and the flags each from its
// own place. Every row is the camera key but for one input, or with the scan
// code and the flags swapped.
TEST_F(CameraKeyHookTest, TakesEachInputOfTheFilterFromItsOwnPlace)
{
    struct Case {
        const char* what;
        WPARAM message;
        DWORD scanCode;
        DWORD flags;
    };
    const Case cases[] = {
        {"key-up message", WM_KEYUP, 3, LLKHF_EXTENDED},
        {"scan code 4", WM_KEYDOWN, 4, LLKHF_EXTENDED},
        {"no flag", WM_KEYDOWN, 3, 0},
        {"scan code and flags swapped", WM_KEYDOWN, LLKHF_EXTENDED, 3},
    };
    for (const Case& c : cases) {
        Hook(c.message, Event(0xFF, c.scanCode, c.flags));
        ExpectNothingPosted(c.what);
    }
}

TEST_F(CameraKeyHookTest, PostsNothingWhileBusyAndLeavesTheFlagSet)
{
    m_app.m_bHookBusy = TRUE;
    Hook(WM_KEYDOWN, Event(0xFF, 3, LLKHF_EXTENDED));
    ExpectNothingPosted("busy");
    EXPECT_TRUE(m_app.m_bHookBusy);
}

TEST_F(CameraKeyHookTest, WithoutAMainWindowPostsNothingAndTheNextPressAfterOneDoes)
{
    // Before the main window has published itself, and after it is gone:
    // not even into the hook thread's own queue.
    m_app.m_hMainWindow = nullptr;
    Hook(WM_KEYDOWN, Event(0xFF, 3, LLKHF_EXTENDED));
    ExpectNothingPosted("no main window");
    EXPECT_FALSE(m_app.m_bHookBusy);

    m_app.m_hMainWindow = m_mainWnd.m_hWnd;
    Hook(WM_KEYDOWN, Event(0xFF, 3, LLKHF_EXTENDED));
    EXPECT_EQ(TakeCameraKeyPosts(m_mainWnd.m_hWnd).size(), 1u);
}

// In a real hook chain: the event goes on to the next hook with nCode,
// wParam and lParam unchanged, and the next hook's result comes back, for
// the camera key and other keys alike. The platform only ever calls the
// hook with real (here: injected) input, so an outer hook of this test
// receives it and hands CameraKeyHook the event under test.
struct Chain {
    WPARAM message = 0;
    KBDLLHOOKSTRUCT event{};
    bool outerCalled = false;
    LRESULT cameraHookResult = 0;
    bool nextCalled = false;
    int nextCode = -1;
    WPARAM nextMessage = 0;
    LPARAM nextLParam = 0;
};
Chain* g_chain = nullptr;
constexpr LRESULT kNextHookResult = 0x4242;

LRESULT CALLBACK NextHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (!g_chain || g_chain->nextCalled) return CallNextHookEx(nullptr, nCode, wParam, lParam);
    g_chain->nextCalled = true;
    g_chain->nextCode = nCode;
    g_chain->nextMessage = wParam;
    g_chain->nextLParam = lParam;
    return kNextHookResult;  // swallows the injected key: nothing else sees it
}

LRESULT CALLBACK OuterHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (!g_chain || g_chain->outerCalled) return CallNextHookEx(nullptr, nCode, wParam, lParam);
    g_chain->outerCalled = true;
    g_chain->cameraHookResult = CameraKeyHook(nCode, g_chain->message, reinterpret_cast<LPARAM>(&g_chain->event));
    return g_chain->cameraHookResult;
}

TEST_F(CameraKeyHookTest, PassesEveryEventOnAndReturnsTheNextHooksResult)
{
    // Installed first, called last.
    HHOOK next = SetWindowsHookExA(WH_KEYBOARD_LL, &NextHook, GetModuleHandleA(nullptr), 0);
    HHOOK outer = SetWindowsHookExA(WH_KEYBOARD_LL, &OuterHook, GetModuleHandleA(nullptr), 0);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(outer, nullptr);

    struct Case {
        WPARAM message;
        DWORD flags;
        size_t posts;
    };
    const Case cases[] = {{WM_KEYDOWN, LLKHF_EXTENDED, 1}, {WM_KEYUP, LLKHF_EXTENDED | LLKHF_UP, 0}};
    for (const Case& c : cases) {
        Chain chain;
        chain.message = c.message;
        chain.event = Event(0xFF, 3, c.flags);
        g_chain = &chain;

        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_F13;
        input.ki.dwFlags = c.message == WM_KEYUP ? KEYEVENTF_KEYUP : 0;
        ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
        // Low-level hooks of this thread run while it takes its messages.
        for (int i = 0; i < 200 && !chain.nextCalled; ++i) {
            MSG msg;
            // Leaves the posted WM_CAMERA_KEY in the queue for the check below.
            while (PeekMessageA(&msg, nullptr, 0, WM_CAMERA_KEY - 1, PM_REMOVE)) DispatchMessageA(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        g_chain = nullptr;

        EXPECT_TRUE(chain.outerCalled);
        ASSERT_TRUE(chain.nextCalled);
        EXPECT_EQ(chain.nextCode, HC_ACTION);
        EXPECT_EQ(chain.nextMessage, c.message);
        EXPECT_EQ(chain.nextLParam, reinterpret_cast<LPARAM>(&chain.event));
        EXPECT_EQ(chain.cameraHookResult, kNextHookResult);
        EXPECT_EQ(TakeCameraKeyPosts(m_mainWnd.m_hWnd).size(), c.posts);
    }

    UnhookWindowsHookEx(outer);
    UnhookWindowsHookEx(next);
}

}  // namespace
