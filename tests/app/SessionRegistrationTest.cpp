// The session registration at start-up, refused as Windows refuses it
// before Remote Desktop Services are up. The wait for their event runs on
// a thread of the system's pool, which 32-bit Wine under qemu cannot run
// (sim/README.md): tools/test_wine.sh runs this program from the x86_64
// build of the same sources.
#include "app/TavrinDlg.h"

#include "BridgeSim.h"
#include "app/TavrinApp.h"
#include "tests/ImportPatch.h"
#include "tests/tray/FakeTrayPlatform.h"

#include <gtest/gtest.h>
#include <wtsapi32.h>

#include <atomic>

namespace {

// The session registration: the first call answers as the case says, every
// later one succeeds; all are counted.
std::atomic<int> g_registrations{0};
DWORD g_firstRefusal = 0;
BOOL WINAPI RegisterSecondTime(HWND, DWORD)
{
    if (g_registrations++ > 0 || g_firstRefusal == 0) return TRUE;
    SetLastError(g_firstRefusal);
    return FALSE;
}

// Runs this thread's messages for ms, or until the registrations reach n.
void PumpUntilRegistrations(int n, DWORD ms)
{
    for (const DWORD start = GetTickCount(); g_registrations < n && GetTickCount() - start < ms;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Before the services it needs have started, the registration is refused
// with RPC_S_INVALID_BINDING; the system sets "Global\TermSrvReadyEvent"
// once they have (Wine has no such event: the test makes it). Only that
// refusal waits for the event, and only once.
TEST(SessionRegistrationTest, RegistersOnceMoreWhenTerminalServicesSayTheyAreReady)
{
    struct Case {
        const char* what;
        DWORD refusal;  // 0: the first call succeeds
        bool eventExists;
        int registrations;  // after the event is set
    };
    const Case cases[] = {
        {"refused before the services are up", RPC_S_INVALID_BINDING, true, 2},
        {"refused so, with no event to wait for", RPC_S_INVALID_BINDING, false, 1},
        {"refused for another reason", ERROR_ACCESS_DENIED, true, 1},
        {"registered at once", 0, true, 1},
    };
    FakeTrayPlatform shell;
    BridgeSim sim;
    ASSERT_TRUE(sim.InstallLibrary());
    ImportPatch answer("wtsapi32.dll", "WTSRegisterSessionNotification",
                       reinterpret_cast<const void*>(&RegisterSecondTime));
    ASSERT_TRUE(answer.Applied());
    for (const Case& c : cases) {
        HANDLE ready = nullptr;
        if (c.eventExists) {
            ready = CreateEventA(nullptr, TRUE, FALSE, "Global\\TermSrvReadyEvent");
            ASSERT_NE(ready, nullptr) << c.what;
        }
        CTavrinApp app;
        CTavrinDlg dialog;
        ASSERT_TRUE(dialog.CreateEx(0, AfxRegisterWndClass(0), "Tavrin", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr))
            << c.what;
        app.m_pMainWnd = &dialog;
        g_registrations = 0;
        g_firstRefusal = c.refusal;
        dialog.RegisterSessionNotification();
        EXPECT_EQ(g_registrations, 1) << c.what;
        // Nothing asks again by itself while the event is not set.
        PumpUntilRegistrations(2, 300);
        EXPECT_EQ(g_registrations, 1) << c.what;

        if (ready) SetEvent(ready);
        if (!dialog.m_hTermSrvReady.IsEmpty()) {
            EXPECT_EQ(WaitForSingleObject(dialog.m_hTermSrvReady.Get(), 0), WAIT_OBJECT_0)
                << c.what << ": another event";
        }
        PumpUntilRegistrations(2, c.registrations > 1 ? 5000 : 500);
        EXPECT_EQ(g_registrations, c.registrations) << c.what;
        // The wait is gone: the event set again asks nothing more.
        if (ready) {
            ResetEvent(ready);
            SetEvent(ready);
        }
        PumpUntilRegistrations(c.registrations + 1, 300);
        EXPECT_EQ(g_registrations, c.registrations) << c.what;
        EXPECT_TRUE(dialog.m_hTermSrvWait.IsEmpty()) << c.what;

        dialog.DestroyWindow();
        app.m_pMainWnd = nullptr;
        if (ready) CloseHandle(ready);
    }
}

}  // namespace
