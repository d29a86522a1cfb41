// The keyboard hook on a thread of its own: installed there before start-up
// goes on, called there while the main thread takes no messages at all, its
// posts reaching the main window, and gone when the thread is stopped.
#include "webcam/KeyboardHookThread.h"

#include "app/Messages.h"
#include "app/TavrinApp.h"
#include "webcam/CameraKeyHook.h"
#include "winlib/Wnd.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> g_calls{0};
std::atomic<DWORD> g_callingThread{0};

// Stands in for the platform's event: the real hook procedure gets the
// camera key going down for every key-down injected here (injected events
// themselves never count as the camera key) and its going up otherwise.
LRESULT CALLBACK CameraKeyForInjectedKeys(int nCode, WPARAM wParam, LPARAM lParam)
{
    KBDLLHOOKSTRUCT camera{};
    camera.scanCode = 3;
    camera.flags = wParam == WM_KEYDOWN ? LLKHF_EXTENDED : LLKHF_EXTENDED | LLKHF_UP;
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (nCode == HC_ACTION && event->vkCode == VK_F14) {
        g_callingThread = GetCurrentThreadId();
        ++g_calls;
        return CameraKeyHook(nCode, wParam, reinterpret_cast<LPARAM>(&camera));
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// A hook of the test's own thread, installed last and so called first; once
// its call of the next hook has returned, every other hook has had the event.
std::atomic<bool> g_witnessDone{false};
LRESULT CALLBACK Witness(int nCode, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CallNextHookEx(nullptr, nCode, wParam, lParam);
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (nCode == HC_ACTION && event->vkCode == VK_F14) g_witnessDone = true;
    return result;
}

void InjectF14(DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_F14;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Types F14 on a thread of its own, as another program would, so that the
// calling thread can take no message at all meanwhile: a hook of the
// calling thread could not be called until the platform gives up on it.
// The typist's handle, for FinishTyping.
HANDLE StartTypingF14()
{
    return CreateThread(
        nullptr, 0,
        [](LPVOID) WINAPI -> DWORD {
            InjectF14(0);
            InjectF14(KEYEVENTF_KEYUP);
            return 0;
        },
        nullptr, 0, nullptr);
}

void FinishTyping(HANDLE typist)
{
    EXPECT_EQ(WaitForSingleObject(typist, 10000), WAIT_OBJECT_0);
    CloseHandle(typist);
}

void TypeF14FromAnotherThread()
{
    HANDLE typist = StartTypingF14();
    ASSERT_NE(typist, nullptr);
    FinishTyping(typist);
}

int TakeCameraKeyPosts(HWND window)
{
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, window, WM_CAMERA_KEY, WM_CAMERA_KEY, PM_REMOVE)) ++n;
    return n;
}

bool ThreadEnded(DWORD id)
{
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    if (!thread) return true;  // no such thread any more
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// One F14 typed on this thread, and back only once every hook installed has
// had it: a witness of this thread, installed last and so called first,
// returns from its call of the next hook after all the others. Only while no
// renewal is under way, which would install a hook after the witness.
void TypeF14AndWaitForEveryHook()
{
    HHOOK witness = SetWindowsHookExA(WH_KEYBOARD_LL, &Witness, GetModuleHandleA(nullptr), 0);
    ASSERT_NE(witness, nullptr);
    g_witnessDone = false;
    InjectF14(0);
    InjectF14(KEYEVENTF_KEYUP);
    for (DWORD t = GetTickCount(); !g_witnessDone && GetTickCount() - t < 5000;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, WM_CAMERA_KEY - 1, PM_REMOVE)) DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    UnhookWindowsHookEx(witness);
    EXPECT_TRUE(g_witnessDone);
}

TEST(KeyboardHookThreadTest, HookRunsOnItsOwnThreadPostsToTheMainWindowAndGoesAtStop)
{
    CTavrinApp app;
    CWnd mainWnd;
    ASSERT_TRUE(mainWnd.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr));
    app.m_hMainWindow = mainWnd.m_hWnd;
    TakeCameraKeyPosts(mainWnd.m_hWnd);
    g_calls = 0;

    CKeyboardHookThread thread;
    const HHOOK hook = thread.Start(&CameraKeyForInjectedKeys, GetModuleHandleA(nullptr));
    ASSERT_NE(hook, nullptr);
    const DWORD hookThread = thread.ThreadId();
    EXPECT_NE(hookThread, GetCurrentThreadId());

    TypeF14FromAnotherThread();
    const DWORD start = GetTickCount();
    while (g_calls < 2 && GetTickCount() - start < 5000) Sleep(5);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_callingThread, hookThread);
    EXPECT_EQ(TakeCameraKeyPosts(mainWnd.m_hWnd), 1);
    EXPECT_FALSE(app.m_bHookBusy);

    const DWORD stopStart = GetTickCount();
    EXPECT_TRUE(thread.Stop());
    EXPECT_LT(GetTickCount() - stopStart, 1000u);
    EXPECT_TRUE(ThreadEnded(hookThread));
    EXPECT_EQ(thread.ThreadId(), 0u);
    // Removed by its thread: nothing left to remove.
    EXPECT_FALSE(UnhookWindowsHookEx(hook));

    // And no longer called.
    TypeF14AndWaitForEveryHook();
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(TakeCameraKeyPosts(mainWnd.m_hWnd), 0);

    app.m_hMainWindow = nullptr;
    mainWnd.DestroyWindow();
}

// A hook call that is still running, for seconds, when the thread is told
// to stop.
constexpr DWORD kSlowHookMs = 3000;
std::atomic<bool> g_slowHookEntered{false};
std::atomic<bool> g_slowHookReturned{false};

LRESULT CALLBACK SlowHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (nCode == HC_ACTION && wParam == WM_KEYDOWN && event->vkCode == VK_F14 && !g_slowHookEntered) {
        g_slowHookEntered = true;
        Sleep(kSlowHookMs);
        g_slowHookReturned = true;
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

TEST(KeyboardHookThreadTest, StopWaitsForTheHookCallInProgressHoweverLongItTakes)
{
    g_slowHookEntered = false;
    g_slowHookReturned = false;
    CKeyboardHookThread thread;
    ASSERT_NE(thread.Start(&SlowHook, GetModuleHandleA(nullptr)), nullptr);
    const DWORD hookThread = thread.ThreadId();

    // The typist may itself wait for the hook: joined only at the end.
    HANDLE typist = StartTypingF14();
    ASSERT_NE(typist, nullptr);
    const DWORD start = GetTickCount();
    while (!g_slowHookEntered && GetTickCount() - start < 5000) Sleep(5);
    ASSERT_TRUE(g_slowHookEntered);

    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(g_slowHookReturned) << "Stop returned while the hook was still running";
    EXPECT_TRUE(ThreadEnded(hookThread));

    FinishTyping(typist);
}

TEST(KeyboardHookThreadTest, AHookThatCannotBeInstalledLeavesNoThread)
{
    CKeyboardHookThread thread;
    EXPECT_EQ(thread.Start(nullptr, GetModuleHandleA(nullptr)), nullptr);
    const DWORD id = thread.ThreadId();
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(id == 0 || ThreadEnded(id));
}

// The hook's calls for one F14 typed from another thread: waited for until
// there are two (at most 2 s), and a moment more, so that extra calls count.
int TypeF14AndCountCalls()
{
    const int before = g_calls;
    TypeF14FromAnotherThread();
    for (DWORD t = GetTickCount(); g_calls - before < 2 && GetTickCount() - t < 2000;) Sleep(5);
    Sleep(50);
    return g_calls - before;
}

// Types F14 until a typing reaches the hook with both its events (at most
// 10 s: one typed while the hook is being replaced may miss it), which must
// post once. More than two calls for one typing would mean two hooks.
bool OneHookTakesTheKey(HWND main)
{
    for (DWORD t = GetTickCount(); GetTickCount() - t < 10000;) {
        TakeCameraKeyPosts(main);
        const int calls = TypeF14AndCountCalls();
        EXPECT_LE(calls, 2) << "more than one hook";
        if (calls == 2) {
            EXPECT_EQ(TakeCameraKeyPosts(main), 1);
            return true;
        }
    }
    return false;
}

// The main window the hook posts to, published as start-up does.
class HookRenewalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr));
        m_app.m_hMainWindow = m_main.m_hWnd;
        TakeCameraKeyPosts(m_main.m_hWnd);
        g_calls = 0;
    }
    void TearDown() override
    {
        m_app.m_hMainWindow = nullptr;
        m_main.DestroyWindow();
    }
    CTavrinApp m_app;
    CWnd m_main;
};

TEST_F(HookRenewalTest, RenewingBringsBackAHookTheSystemRemovedAndNeverAddsASecond)
{
    CKeyboardHookThread thread;
    const HHOOK hook = thread.Start(&CameraKeyForInjectedKeys, GetModuleHandleA(nullptr));
    ASSERT_NE(hook, nullptr);
    const DWORD hookThread = thread.ThreadId();

    // As Windows does, without a word, to a hook that overran its time.
    ASSERT_TRUE(UnhookWindowsHookEx(hook));
    TypeF14AndWaitForEveryHook();
    EXPECT_EQ(g_calls, 0);

    thread.Renew();
    EXPECT_TRUE(OneHookTakesTheKey(m_main.m_hWnd));
    EXPECT_EQ(thread.ThreadId(), hookThread) << "renewed on its own thread";
    // Renewals of a working hook replace it: still one hook, once they are
    // all done too.
    for (int i = 0; i < 3; ++i) thread.Renew();
    EXPECT_TRUE(OneHookTakesTheKey(m_main.m_hWnd));
    Sleep(200);
    EXPECT_TRUE(OneHookTakesTheKey(m_main.m_hWnd));

    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(ThreadEnded(hookThread));
    g_calls = 0;
    TypeF14AndWaitForEveryHook();
    EXPECT_EQ(g_calls, 0) << "a hook stayed after Stop";
    thread.Renew();  // nothing after Stop
    EXPECT_EQ(thread.ThreadId(), 0u);
}

}  // namespace
