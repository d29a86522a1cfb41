// The main window when the shell's notification area is recreated: the
// shell broadcasts "TaskbarCreated" to every top-level window, and the icon
// must come back with the state of that moment.
#include "app/TavrinDlg.h"

#include "BridgeSim.h"
#include "app/Messages.h"
#include "app/Resource.h"
#include "app/TavrinApp.h"
#include "tests/ImportPatch.h"
#include "tests/ThreadWindows.h"
#include "tests/tray/FakeTrayPlatform.h"
#include "webcam/KeyboardHookThread.h"

#include <gtest/gtest.h>
#include <wtsapi32.h>

#include <vector>

namespace {

HICON ResourceIcon(UINT id)
{
    return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

// A recreated shell, which knows no icon, taking the program's requests: an
// add for an icon it shows already or a modify for one it does not know
// fails (a delete may fail: its answer does not matter). Returns whether
// every other request succeeded; counts the icons shown at the end.
bool ReplayOnANewShell(const std::vector<TrayRequest>& requests, int* shownAfter)
{
    bool shown = false;
    bool valid = true;
    for (const TrayRequest& r : requests) {
        switch (r.message) {
        case NIM_ADD:
            valid &= !shown;
            shown = true;
            break;
        case NIM_MODIFY: valid &= shown; break;
        case NIM_DELETE: shown = false; break;  // the new shell's answer does not matter
        default: valid = false;
        }
    }
    *shownAfter = shown ? 1 : 0;
    return valid;
}

// The real main window object on a hidden top-level window of this thread
// (the dialog template plays no part here), made the application's main
// window, with the real tray icon set (the shell replaced by a recorder),
// the real refresh and the bridge stand-in.
class TaskbarCreatedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(m_taskbarCreated, 0u);
        ASSERT_TRUE(m_sim.InstallLibrary());
        m_sim.SetState("on");
        ASSERT_TRUE(m_dialog.CreateEx(0, AfxRegisterWndClass(0), "Tavrin", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr));
        m_app.m_pMainWnd = &m_dialog;

        // The first refresh, as after start-up.
        PostMessageA(m_dialog.m_hWnd, WM_WEBCAM_REFRESH, 0, 0);
        RunPosted();
        ASSERT_EQ(m_shell.requests.size(), 1u);
        ASSERT_EQ(m_shell.requests[0].message, static_cast<DWORD>(NIM_ADD));
        m_added = m_shell.requests[0];
        m_shell.requests.clear();
    }
    void TearDown() override
    {
        m_dialog.DestroyWindow();
        m_app.m_pMainWnd = nullptr;
    }

    // Delivers the message as a broadcast does, to every top-level window
    // of this thread: the main window, the icon's callback window and any
    // other.
    void Broadcast(UINT message)
    {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM lp) CALLBACK -> BOOL {
                PostMessageA(w, static_cast<UINT>(lp), 0, 0);
                return TRUE;
            },
            static_cast<LPARAM>(message));
    }
    // Runs everything posted so far and whatever that posts in turn.
    void RunPosted()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    const UINT m_taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    CTavrinApp m_app;
    BridgeSim m_sim;
    FakeTrayPlatform m_shell;  // before the dialog: its icon set uses it from construction on
    CTavrinDlg m_dialog;
    TrayRequest m_added;
};

TEST_F(TaskbarCreatedTest, DropsTheIconAndAddsItAnewWithTheCurrentState)
{
    // More than one window hears the broadcast; only one may act on it.
    ASSERT_GE(ThreadWindows(), 2);
    m_sim.SetState("off");
    Broadcast(m_taskbarCreated);
    RunPosted();

    TrayRequest removed = m_added;
    removed.message = NIM_DELETE;
    removed.uFlags = 0;
    TrayRequest added = m_added;
    added.hIcon = ResourceIcon(IDI_WEBCAM_OFF);
    added.tip = "WEBCAM OFF";
    // Nothing else of the tray changes: same window, id, flags and message.
    EXPECT_EQ(m_shell.requests, (std::vector<TrayRequest>{removed, added}));
    EXPECT_EQ(m_dialog.m_hTrayIcon.Get(), ResourceIcon(IDI_WEBCAM_OFF));
}

TEST_F(TaskbarCreatedTest, BroadcastsInARowLeaveOneIconAndLaterRefreshesModifyIt)
{
    for (int i = 0; i < 3; ++i) Broadcast(m_taskbarCreated);
    RunPosted();
    PostMessageA(m_dialog.m_hWnd, WM_WEBCAM_REFRESH, 0, 0);
    RunPosted();

    int shown = 0;
    EXPECT_TRUE(ReplayOnANewShell(m_shell.requests, &shown)) << ::testing::PrintToString(m_shell.requests);
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(m_shell.requests.empty());
    EXPECT_EQ(m_shell.requests.front().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(m_shell.requests.back().message, static_cast<DWORD>(NIM_MODIFY));
}

TEST_F(TaskbarCreatedTest, WithTheStateUnreadableTheIconStaysAwayUntilARefreshCanReadIt)
{
    ASSERT_TRUE(m_sim.RemoveLibrary());
    Broadcast(m_taskbarCreated);
    RunPosted();
    ASSERT_EQ(m_shell.requests.size(), 1u);
    EXPECT_EQ(m_shell.requests[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_FALSE(m_dialog.m_trayIcon.HasIcon());
    EXPECT_TRUE(m_dialog.m_hTrayIcon.IsEmpty());

    ASSERT_TRUE(m_sim.InstallLibrary());
    m_shell.requests.clear();
    PostMessageA(m_dialog.m_hWnd, WM_WEBCAM_REFRESH, 0, 0);
    RunPosted();
    EXPECT_EQ(m_shell.requests, (std::vector<TrayRequest>{m_added}));
}

// A new shell that refuses the add (busy, it times the request out): the
// icon is asked for again a few seconds later with no event, and once the
// shell takes it no timer is left to wake the program.
TEST_F(TaskbarCreatedTest, ARefusedAddIsAskedAgainAFewSecondsLaterWithoutAnEvent)
{
    m_shell.results = {TRUE, FALSE};  // the delete, the add
    Broadcast(m_taskbarCreated);
    RunPosted();
    ASSERT_EQ(m_shell.requests.size(), 2u) << ::testing::PrintToString(m_shell.requests);
    ASSERT_EQ(m_shell.requests[1].message, static_cast<DWORD>(NIM_ADD));

    const DWORD start = GetTickCount();
    const DWORD deadline = start + kTrayAddRetryDelayMs + 5000;
    MSG msg;
    while (m_shell.requests.size() == 2 && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    ASSERT_GT(m_shell.requests.size(), 2u) << "not asked again";
    // Timers may fire a little early under Wine, never seconds early.
    EXPECT_GE(GetTickCount() - start, kTrayAddRetryDelayMs - 500);
    // The refused add kept the record, so the retry modifies it; the shell
    // had carried the add out after all and takes the whole record.
    const std::vector<TrayRequest> retry(m_shell.requests.begin() + 2, m_shell.requests.end());
    ASSERT_EQ(retry.size(), 3u) << ::testing::PrintToString(retry);
    for (const TrayRequest& r : retry) EXPECT_EQ(r.message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_FALSE(KillTimer(m_dialog.m_hWnd, IDT_TRAY_ADD_RETRY)) << "a timer was left behind";
}

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HHOOK WINAPI RefuseSetWindowsHookEx(int, HOOKPROC, HINSTANCE, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

// Which events try the keyboard hook's install again: each refresh trigger
// does, so a hook that could not be installed, or that the system removed,
// comes back with the next one.
TEST(HookRenewalTriggerTest, ResumeUnlockConsoleConnectionAndAShellRestartTryTheHookAgain)
{
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool renews;
    };
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    const Case cases[] = {
        {"resume from suspend", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, true},
        {"resume from standby", WM_POWERBROADCAST, PBT_APMRESUMESTANDBY, true},
        {"suspend announced", WM_POWERBROADCAST, PBT_APMSUSPEND, false},
        {"unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, true},
        {"console connected", WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, true},
        {"lock", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, false},
        {"shell restarted", taskbarCreated, 0, true},
        {"a refresh", WM_WEBCAM_REFRESH, 0, false},
    };
    FakeTrayPlatform shell;
    BridgeSim sim;
    ASSERT_TRUE(sim.InstallLibrary());
    CTavrinApp app;
    CTavrinDlg dialog;
    ASSERT_TRUE(dialog.CreateEx(0, AfxRegisterWndClass(0), "Tavrin", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr));
    app.m_pMainWnd = &dialog;
    for (const Case& c : cases) {
        // Each case named in its checks, not by SCOPED_TRACE: gtest's
        // per-thread trace starts a suspended watcher thread, and under
        // qemu-i386 a thread ending beside it takes the process down.
        CKeyboardHookThread thread;
        {
            ImportPatch refuse("user32.dll", "SetWindowsHookExA",
                               reinterpret_cast<const void*>(&RefuseSetWindowsHookEx));
            ASSERT_TRUE(refuse.Applied()) << c.what;
            ASSERT_EQ(thread.Start(&PassOn, GetModuleHandleA(nullptr)), nullptr) << c.what;
        }
        ASSERT_EQ(thread.ThreadId(), 0u) << c.what << ": no thread without a hook";
        app.m_pHookThread = &thread;
        SendMessageA(dialog.m_hWnd, c.message, c.wParam, 0);
        EXPECT_EQ(thread.ThreadId() != 0, c.renews) << c.what;
        app.m_pHookThread = nullptr;
        EXPECT_TRUE(thread.Stop()) << c.what;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    dialog.DestroyWindow();
    app.m_pMainWnd = nullptr;
}

}  // namespace
