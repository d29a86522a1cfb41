// When Windows says no, on the program users run: one named call fails,
// from outside (the fault launcher patches the started program's imports),
// and the program must end soundly or lose no more than that one event.
#include "app/Messages.h"
#include "sim/rig/AnnouncementListener.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/FaultyCopy.h"
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kStartMs = 15000;
constexpr DWORD kSettleMs = 8000;
constexpr UINT kSessionChange = 0x02B1;  // WM_WTSSESSION_CHANGE
constexpr WPARAM kSessionUnlock = 8;
constexpr WPARAM kResumeSuspend = 7;  // PBT_APMRESUMESUSPEND
// A refused icon is asked for again a few seconds later: well within this.
constexpr DWORD kIconBackMs = 15000;
// A popup whose next timer cannot be set goes at once: well within this.
constexpr DWORD kHiddenPromptlyMs = 1500;

const std::string kLog = std::string(rig::kSimDir) + "fault.log";

// A faulty copy of the program up to its first refresh, and what the
// verdicts ask of it.
struct FaultRun {
    bool Start(const std::string& rules)
    {
        copy = rig::FaultyCopy::Start(rules, kLog);
        if (!copy.Started()) return false;
        main = copy.Program().WaitMainWindow(kStartMs);
        if (!main || !rig::WaitFor(kSettleMs, [&] { return Queries() >= 1; })) return false;
        const std::vector<HWND> owned = rig::OwnedWindows(main);
        popup = owned.size() == 1 ? owned[0] : nullptr;
        return popup != nullptr;
    }
    int Queries() const { return rig::ReadBridgeLog(copy.Program().Id()).calls; }
    bool PopupHidden() const { return !IsWindowVisible(popup); }
    // The main window has handled what was posted to it so far.
    bool Settled() const
    {
        rig::MessageSpy spy(copy.Program().ThreadId());
        return spy.Active() && spy.Settle(main, kSettleMs);
    }
    bool FailedOnce(const char* function) const
    {
        return rig::WaitFor(kSettleMs, [&] { return copy.FailedNow(function) >= 1; });
    }

    rig::FaultyCopy copy;
    HWND main = nullptr;
    HWND popup = nullptr;
};

struct FaultCase {
    const char* name;
    const char* function;  // the call made to fail
    const char* rules;     // the launcher's rules
    bool needsEarly;       // the call comes before the program's first window
    std::function<void(FaultRun&)> verdict;
    // The program's answer runs on a thread of the system's pool, which
    // 32-bit Wine under qemu cannot run (sim/README.md).
    bool needsThreadPool = false;
};

// The 32-bit path this program was started on (tools/internal/i386.sh).
bool UnderQemu()
{
    char path[16] = "";
    return sizeof(void*) == 4 && GetEnvironmentVariableA("TAVRIN_I386_PATH", path, sizeof path) &&
           lstrcmpA(path, "qemu") == 0;
}

// gtest names a failed case by this, instead of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

// A press whose popup runs its course: shown, then hidden again.
void ExpectPopupRunsItsCourse(HWND popup, const char* state)
{
    ASSERT_TRUE(rig::PressCameraKey(state));
    EXPECT_TRUE(rig::WaitFor(4000, [&] { return IsWindowVisible(popup) != FALSE; })) << "not shown";
    EXPECT_TRUE(rig::WaitFor(8000, [&] { return !IsWindowVisible(popup); })) << "not hidden again";
}

// A timer of the popup's that cannot be set: the popup goes at once, and
// the next press shows and hides it as ever.
void PopupTimerRefused(FaultRun& t)
{
    ASSERT_TRUE(rig::PressCameraKey("off"));
    ASSERT_TRUE(t.FailedOnce("SetTimer")) << "the timer was never asked for";
    EXPECT_TRUE(rig::WaitFor(kHiddenPromptlyMs, [&] { return t.PopupHidden(); }))
        << "the popup stays shown with no timer to end it";
    ExpectPopupRunsItsCourse(t.popup, "on");
}

const FaultCase kCases[] = {
    {"StayTimer", "SetTimer", "SetTimer:1:0:arg1=2", false, PopupTimerRefused},
    {"SlideOutTimer", "SetTimer", "SetTimer:1:0:arg1=3", false, PopupTimerRefused},
    {"AnnouncementPost", "PostMessageA", "PostMessageA:1:0:arg1=0x47C", false,
     [](FaultRun& t) {
         rig::ScreenReaderFlag flag(true);
         rig::AnnouncementListener listener(t.copy.Program().Id());
         ASSERT_TRUE(listener.Active());
         ASSERT_TRUE(rig::PressCameraKey("off"));
         ASSERT_TRUE(listener.Listen(kSettleMs, [&] { return t.copy.FailedNow("PostMessageA") >= 1; }))
             << "the announcement was never posted";
         ASSERT_TRUE(listener.Listen(8000, [&] { return t.PopupHidden(); }));
         const size_t before = listener.Announcements().size();
         ASSERT_TRUE(rig::PressCameraKey("on"));
         listener.Listen(4000, [&] { return listener.Announcements().size() > before; });
         const std::vector<rig::HeardEvent> heard = listener.Announcements();
         ASSERT_GT(heard.size(), before) << "the next press was not announced";
         EXPECT_EQ(heard.back().name, "Camera on");
         listener.Listen(8000, [&] { return t.PopupHidden(); });
     }},
    {"HookInstall", "SetWindowsHookExA", "SetWindowsHookExA:1:0:arg0=13", true,
     [](FaultRun& t) {
         ASSERT_TRUE(t.FailedOnce("SetWindowsHookExA"));
         // A resume is one of the triggers after which the key works.
         const int before = t.Queries();
         PostMessageA(t.main, WM_POWERBROADCAST, kResumeSuspend, 0);
         ASSERT_TRUE(rig::WaitFor(kSettleMs, [&] { return t.Queries() > before; })) << "the resume refreshed nothing";
         ASSERT_TRUE(t.Settled());
         const int afterResume = t.Queries();
         ASSERT_TRUE(rig::PressCameraKey("off"));
         EXPECT_TRUE(rig::WaitFor(4000, [&] { return t.Queries() > afterResume; }))
             << "the key is dead after the resume";
     }},
    {"SessionRegistration", "WTSRegisterSessionNotification", "WTSRegisterSessionNotification:1:0", false,
     [](FaultRun& t) {
         ASSERT_TRUE(t.FailedOnce("WTSRegisterSessionNotification"));
         // Wine has no such event: the system would set it once Remote
         // Desktop Services is up; made by the fixture before the start.
         HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Global\\TermSrvReadyEvent");
         ASSERT_NE(ready, nullptr);
         SetEvent(ready);
         CloseHandle(ready);
         EXPECT_TRUE(rig::WaitFor(5000, [&] { return t.copy.CallsNow("WTSRegisterSessionNotification") >= 2; }))
             << "not registered again once the services were up";
         EXPECT_EQ(t.copy.FailedNow("WTSRegisterSessionNotification"), 1);
         const int before = t.Queries();
         PostMessageA(t.main, kSessionChange, kSessionUnlock, 0);
         EXPECT_TRUE(rig::WaitFor(kSettleMs, [&] { return t.Queries() > before; })) << "an unlock refreshed nothing";
     },
     true},
    {"RefusedIconAdd", "Shell_NotifyIconA", "Shell_NotifyIconA:1:0:arg0=0", false,
     [](FaultRun& t) {
         ASSERT_TRUE(t.FailedOnce("Shell_NotifyIconA"));
         EXPECT_TRUE(rig::WaitFor(
             kIconBackMs, [] { return rig::TrayShows("WEBCAM ON"); }, 50))
             << "no icon " << kIconBackMs
             << " ms after the refused add, with no key pressed: " << rig::TrayDescription();
     }},
};

class FaultCaseTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { rig::PrepareNotebook(); }
    void TearDown() override
    {
        m_run.copy.Stop();
        rig::StopAllCopies();
        EXPECT_TRUE(rig::InstallBridge());
    }

    FaultRun m_run;
};

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info)
{
    return info.param.name;
}

}  // namespace

TEST_P(FaultCaseTest, OneRefusedCallLosesAtMostItsOwnEvent)
{
    const FaultCase& c = GetParam();
    if (c.needsThreadPool && UnderQemu()) {
        GTEST_SKIP() << "the program's answer runs on the system's thread pool, which 32-bit Wine under qemu cannot "
                     << "run (sim/README.md); the x86_64 program is judged on it";
    }
    // Made before the start, unset: as on a machine whose Remote Desktop
    // Services are still starting.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "Global\\TermSrvReadyEvent");
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(m_run.Start(c.rules)) << "the faulty copy did not come up";
    if (c.needsEarly && m_run.copy.Late()) {
        CloseHandle(ready);
        GTEST_SKIP() << c.function << " is first called before the program's first window, and the launcher could "
                     << "only put its library in at that window here (cross-process memory of an emulated program)";
    }
    c.verdict(m_run);

    // However the run went, a close request ends it, and the log shows the
    // call was failed from outside.
    PostMessageA(m_run.main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(m_run.copy.Program().WaitExit(kStartMs)) << "still running after the close request";
    rig::FaultLog log;
    ASSERT_TRUE(m_run.copy.WaitLog(kStartMs, log)) << "no whole log from the launcher";
    const rig::FaultLog::Call* call = log.Find(c.function);
    ASSERT_NE(call, nullptr);
    EXPECT_GE(call->failed, 1) << c.function << " was never failed";
    EXPECT_EQ(log.exitCode, 0u);
    CloseHandle(ready);
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultCaseTest, ::testing::ValuesIn(kCases), CaseName);

// The main window that cannot be bound to its object: the program never
// shows a window of its class, ends, and lets the next start run.
TEST(FaultStartTest, AMainWindowThatCannotBeBoundEndsTheProgramAndFreesTheLock)
{
    rig::PrepareNotebook();
    // The second SetPropA: the first binds the tray icon's callback window,
    // made with the main window's object before the window itself.
    rig::FaultyCopy copy = rig::FaultyCopy::Start("SetPropA:2:0", kLog);
    ASSERT_TRUE(copy.Started());
    bool shown = false;
    const bool ended = rig::WaitFor(kStartMs, [&] {
        for (HWND w : rig::WindowsOfProcess(copy.Program().Id())) {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (lstrcmpA(cls, rig::kMainClass) == 0 && IsWindowVisible(w)) shown = true;
        }
        return !copy.Program().Running();
    });
    EXPECT_FALSE(shown) << "a window of class " << rig::kMainClass << " was shown";
    EXPECT_TRUE(ended) << "the program did not end";

    // Started while the failed copy may still hold the single-instance
    // lock: it must not.
    rig::TavrinProcess next = rig::TavrinProcess::Start();
    EXPECT_NE(next.WaitMainWindow(kStartMs), nullptr) << "the next start did not run: the lock is still held";
    EXPECT_TRUE(rig::WaitFor(
        kSettleMs, [] { return rig::TrayShows("WEBCAM ON"); }, 50))
        << rig::TrayDescription();

    copy.Stop();
    rig::FaultLog log;
    ASSERT_TRUE(copy.WaitLog(kStartMs, log));
    ASSERT_NE(log.Find("SetPropA"), nullptr);
    EXPECT_EQ(log.Find("SetPropA")->failed, 1);
    EXPECT_EQ(log.Find("SetPropA")->firstFailed, 2);
    next.Stop();
    rig::StopAllCopies();
}
