// The camera state end to end: the camera key, the firmware bridge, the
// notification-area icon and the refresh after resume and unlock; the shell
// restarting, a slow bridge and a library planted in the working directory.
#include "app/Messages.h"
#include "app/Resource.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/FocusWindow.h"
#include "sim/rig/PopupTrack.h"
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using rig::TavrinProcess;

constexpr DWORD kStartMs = 15000;
constexpr DWORD kSettleMs = 8000;

class CameraStateTest : public ::testing::Test {
protected:
    void SetUp() override { rig::PrepareNotebook(); }
    void TearDown() override
    {
        rig::StopAllCopies();
        EXPECT_TRUE(rig::InstallBridge());
    }

    TavrinProcess StartRunning()
    {
        TavrinProcess p = TavrinProcess::Start();
        m_main = p.WaitMainWindow(kStartMs);
        EXPECT_NE(m_main, nullptr);
        return p;
    }

    // Waits until the notification area shows exactly one icon with this
    // tooltip (nullptr: no icon at all).
    static bool WaitForTray(const char* tooltip, DWORD ms = kSettleMs)
    {
        return rig::WaitFor(
            ms, [&] { return TrayIs(tooltip); }, 50);
    }
    static bool TrayIs(const char* tooltip) { return rig::TrayShows(tooltip); }
    static std::string TrayDescription() { return rig::TrayDescription(); }

    // The picture in the first icon cell matches the program's icon
    // resource, and is clearly not the other one.
    static void ExpectTrayPicture(int expected, const char* artefact)
    {
        const int other = expected == IDI_WEBCAM_ON ? IDI_WEBCAM_OFF : IDI_WEBCAM_ON;
        std::uint32_t background = 0;
        rig::Pixels shown;
        // The taskbar repaints shortly after a change, and after the popup
        // has left it; give it a moment, and read its colour each time.
        rig::WaitFor(
            3000,
            [&] {
                // The cell's border column shows the taskbar's own colour.
                background = rig::CaptureScreen({1260, 1013, 1261, 1014}).At(0, 0);
                shown = rig::CaptureScreen(rig::kFirstTrayIcon);
                return rig::MeanDifference(shown, rig::RenderProgramIcon(expected, 16, background)) < 4.0;
            },
            50);
        rig::SaveBmp(shown, std::string("C:\\tavrin-artefacts\\") + artefact + ".bmp");
        double toExpected = rig::MeanDifference(shown, rig::RenderProgramIcon(expected, 16, background));
        double toOther = rig::MeanDifference(shown, rig::RenderProgramIcon(other, 16, background));
        EXPECT_LT(toExpected, 4.0) << "picture differs from icon " << expected;
        EXPECT_GT(toOther, toExpected + 4.0) << "pictures of " << expected << " and " << other << " not told apart";
    }

    // The popup slides out of the taskbar over the notification area; a
    // picture of the tray is only taken once it has gone again.
    static void WaitForPopupGone(const TavrinProcess& p)
    {
        EXPECT_TRUE(rig::WaitFor(
            8000,
            [&] {
                for (HWND w : rig::WindowsOfProcess(p.Id())) {
                    if (IsWindowVisible(w)) return false;
                }
                return true;
            },
            50));
    }

    // Waits until this process has made `calls` bridge queries in all.
    static bool WaitForQueries(const TavrinProcess& p, int calls, DWORD ms = kSettleMs)
    {
        return rig::WaitFor(
            ms, [&] { return rig::ReadBridgeLog(p.Id()).calls >= calls; }, 20);
    }

    // The main window has handled every message posted to it so far and
    // whatever their handling posted in turn: after that, a count that has
    // not grown will not.
    bool Settled() const
    {
        rig::MessageSpy spy(GetWindowThreadProcessId(m_main, nullptr));
        return spy.Active() && spy.Settle(m_main, kSettleMs);
    }

    // The icon's callback window: the program's one top-level window that is
    // neither the main window, nor the popup it owns, nor the input method
    // window the system gives every thread that makes windows.
    HWND TrayCallbackWindow(const TavrinProcess& p) const
    {
        std::vector<HWND> others;
        for (HWND w : rig::WindowsOfProcess(p.Id())) {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (w != m_main && GetWindow(w, GW_OWNER) != m_main && lstrcmpiA(cls, "IME") != 0) others.push_back(w);
        }
        return others.size() == 1 ? others[0] : nullptr;
    }

    // Another program deletes the program's icon from the shell, which tells
    // the program nothing.
    bool DeleteIconFromOutside(const TavrinProcess& p) const
    {
        NOTIFYICONDATAA icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = TrayCallbackWindow(p);
        icon.uID = 1;
        return icon.hWnd && Shell_NotifyIconA(NIM_DELETE, &icon) && WaitForTray(nullptr);
    }

    HWND m_main = nullptr;
};

TEST_F(CameraStateTest, CameraOnAtStartShowsTheOnIcon)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ExpectTrayPicture(IDI_WEBCAM_ON, "tray-on");
}

TEST_F(CameraStateTest, CameraOffAtStartShowsTheOffIcon)
{
    EXPECT_TRUE(rig::SetCameraState("off"));
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    ExpectTrayPicture(IDI_WEBCAM_OFF, "tray-off");
}

TEST_F(CameraStateTest, EachKeyPressBringsTheIconUpToDate)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ASSERT_TRUE(WaitForQueries(p, 1));

    EXPECT_TRUE(rig::PressCameraKey("off"));
    EXPECT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    // One query for the popup, one for the tray.
    EXPECT_TRUE(WaitForQueries(p, 3));
    WaitForPopupGone(p);
    ExpectTrayPicture(IDI_WEBCAM_OFF, "tray-after-press-off");

    EXPECT_TRUE(rig::PressCameraKey("on"));
    EXPECT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    EXPECT_TRUE(WaitForQueries(p, 5));
    WaitForPopupGone(p);
    ExpectTrayPicture(IDI_WEBCAM_ON, "tray-after-press-on");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig::ReadBridgeLog(p.Id()).calls, 5);
}

TEST_F(CameraStateTest, TwentyQuickPressesEndInTheLastState)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    for (int i = 1; i <= 20; ++i) EXPECT_TRUE(rig::PressCameraKey(i % 2 ? "off" : "on"));
    EXPECT_TRUE(rig::PressCameraKey("off"));  // the 21st decides
    EXPECT_TRUE(WaitForQueries(p, 1 + 2 * 21, 20000));
    EXPECT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    WaitForPopupGone(p);
    ExpectTrayPicture(IDI_WEBCAM_OFF, "tray-after-quick-presses");
    const rig::BridgeLog log = rig::ReadBridgeLog(p.Id());
    EXPECT_EQ(log.attaches, log.detaches);
    EXPECT_EQ(log.rejected, 0);
}

// The power and session events the main window hears, and whether each
// asks for a refresh.
struct PowerOrSessionEvent {
    UINT message;
    WPARAM code;
    const char* name;
    bool refreshes;
};
constexpr UINT kSessionChange = 0x02B1;  // WM_WTSSESSION_CHANGE
const PowerOrSessionEvent kPowerAndSessionEvents[] = {
    {WM_POWERBROADCAST, 7, "resume from suspend", true},
    {WM_POWERBROADCAST, 8, "resume from standby", true},
    {kSessionChange, 1, "console connect", true},
    {kSessionChange, 8, "session unlock", true},
    {WM_POWERBROADCAST, 4, "suspend announced", false},
    {WM_POWERBROADCAST, 10, "power status change", false},
    {WM_POWERBROADCAST, 18, "automatic resume", false},
    {kSessionChange, 2, "console disconnect", false},
    {kSessionChange, 3, "remote connect", false},
    {kSessionChange, 5, "logon", false},
    {kSessionChange, 6, "logoff", false},
    {kSessionChange, 7, "lock", false},
};

TEST_F(CameraStateTest, NoLibraryNoIconUntilAResumeOrUnlockFindsIt)
{
    ASSERT_TRUE(rig::RemoveBridge());
    TavrinProcess p = StartRunning();
    rig::MessageSpy spy(GetWindowThreadProcessId(m_main, nullptr));
    ASSERT_TRUE(spy.Active());
    // The first refresh is posted before the modal loop starts, so it is
    // ahead of the second marker whenever the first was posted.
    ASSERT_TRUE(spy.Settle(m_main, kSettleMs));
    EXPECT_TRUE(TrayIs(nullptr)) << TrayDescription();

    // Posts the event and waits until the refresh it asks for has looked for
    // the library: only then may the test put the library back or take it
    // away. A message sent behind the refresh is handled at the earliest
    // where the refresh hands the icon to the taskbar, after its query.
    auto deliver = [&](const PowerOrSessionEvent& e) {
        const int refreshes = spy.Count(WM_WEBCAM_REFRESH, m_main);
        PostMessageA(m_main, e.message, e.code, 0);
        EXPECT_TRUE(rig::WaitFor(kSettleMs, [&] { return spy.Count(WM_WEBCAM_REFRESH, m_main) > refreshes; }));
        DWORD_PTR ignored;
        EXPECT_NE(SendMessageTimeoutA(m_main, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMs, &ignored), 0);
    };

    for (const PowerOrSessionEvent& e : kPowerAndSessionEvents) {
        if (!e.refreshes) continue;
        SCOPED_TRACE(e.name);
        // Back to no icon: the same event with the library gone.
        ASSERT_TRUE(rig::RemoveBridge());
        deliver(e);
        EXPECT_TRUE(WaitForTray(nullptr)) << TrayDescription();

        EXPECT_TRUE(rig::InstallBridge());
        int before = rig::ReadBridgeLog(p.Id()).calls;
        deliver(e);
        EXPECT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
        ASSERT_TRUE(spy.Settle(m_main, kSettleMs));
        EXPECT_EQ(rig::ReadBridgeLog(p.Id()).calls, before + 1) << "exactly one refresh";
    }
}

TEST_F(CameraStateTest, OtherPowerAndSessionEventsRefreshNothing)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ASSERT_TRUE(WaitForQueries(p, 1));
    for (const PowerOrSessionEvent& e : kPowerAndSessionEvents) {
        if (!e.refreshes) PostMessageA(m_main, e.message, e.code, 0);
    }
    // A marker refresh behind them: once it has run, so would they have.
    PostMessageA(m_main, WM_WEBCAM_REFRESH, 0, 0);
    ASSERT_TRUE(WaitForQueries(p, 2));
    // And whatever the events might have posted in turn has run too.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig::ReadBridgeLog(p.Id()).calls, 2);
}

TEST_F(CameraStateTest, LibraryWithoutTheExportShowsNoIconAndIsReleased)
{
    ASSERT_TRUE(rig::InstallBridgeWithoutExport());
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(rig::WaitFor(kSettleMs, [&] { return rig::ReadBridgeLog(p.Id()).attaches >= 1; }));
    // The first refresh has begun: once it is over, so is its tray request.
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(TrayIs(nullptr)) << TrayDescription();
    const rig::BridgeLog log = rig::ReadBridgeLog(p.Id());
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(log.attaches, log.detaches) << "the library was left loaded";
}

TEST_F(CameraStateTest, OnlyTheHardwareCameraKeyGoingDownCounts)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ASSERT_TRUE(WaitForQueries(p, 1));
    EXPECT_TRUE(rig::SetCameraState("off"));

    rig::InjectedKey(0, 3, KEYEVENTF_EXTENDEDKEY);  // marked injected
    rig::InjectedKey(0, 3, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);  // key-up alone
    rig::HardwareKey(0, 3, 0);                                        // scan code 3, not extended
    rig::HardwareKey(0, 3, KEYEVENTF_KEYUP);
    rig::HardwareKey(VK_MENU, 0x38, 0);  // with Alt: WM_SYSKEYDOWN
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY);
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    rig::HardwareKey(VK_MENU, 0x38, KEYEVENTF_KEYUP);

    // The hook's posts for these keys were made before the calls returned
    // (sending waits for every low-level hook), so they are ahead of this.
    PostMessageA(m_main, WM_WEBCAM_REFRESH, 0, 0);  // marker
    ASSERT_TRUE(WaitForQueries(p, 2));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig::ReadBridgeLog(p.Id()).calls, 2) << "a key that is not the camera key caused a query";

    // The real thing, for contrast.
    EXPECT_TRUE(rig::PressCameraKey("off"));
    EXPECT_TRUE(WaitForQueries(p, 4));

    // Held down, the key repeats: every key-down counts, with no debouncing.
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY);
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY);
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY);
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    EXPECT_TRUE(WaitForQueries(p, 10));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig::ReadBridgeLog(p.Id()).calls, 10);
}

TEST_F(CameraStateTest, EveryKeyStillReachesTheFocusedProgram)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    rig::FocusWindow focus;
    ASSERT_EQ(GetForegroundWindow(), focus.Handle());

    rig::HardwareKey('A', 0x1E, 0);
    rig::HardwareKey('A', 0x1E, KEYEVENTF_KEYUP);
    EXPECT_TRUE(rig::PressCameraKey("off"));
    // The keys are in this thread's queue once the calls have returned
    // (sending waits for every low-level hook): nothing more can arrive.
    focus.Pump(kSettleMs, [&] { return focus.keyDowns.size() >= 2; });
    rig::FocusWindow::TakeQueued();

    auto scanOf = [](LPARAM lp) { return (lp >> 16) & 0xFF; };
    auto extended = [](LPARAM lp) { return (lp >> 24) & 1; };
    ASSERT_EQ(focus.keyDowns.size(), 2u);
    EXPECT_EQ(scanOf(focus.keyDowns[0]), 0x1E);
    EXPECT_EQ(scanOf(focus.keyDowns[1]), 3);
    EXPECT_EQ(extended(focus.keyDowns[1]), 1);
    EXPECT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    EXPECT_EQ(GetForegroundWindow(), focus.Handle());
}

TEST_F(CameraStateTest, TypingRightAfterTheKeyIsNotHeldUpByASlowBridge)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ASSERT_TRUE(WaitForQueries(p, 1));
    rig::FocusWindow focus;
    ASSERT_EQ(GetForegroundWindow(), focus.Handle());

    // Each of the key's two queries takes two seconds.
    EXPECT_TRUE(rig::SetCameraState("off", 2000));
    const rig::BridgeLog before = rig::ReadBridgeLog(p.Id());
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY);
    rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    // The library is loaded right before the call: from here on the program
    // waits for the firmware.
    focus.Pump(kSettleMs, [&] { return rig::ReadBridgeLog(p.Id()).attaches > before.attaches; });
    ASSERT_GT(rig::ReadBridgeLog(p.Id()).attaches, before.attaches) << "the key's query never began";

    struct Key {
        char ch;
        WORD vk;
        WORD scan;
    };
    const Key typed[] = {{'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22},
                         {'h', 'H', 0x23}, {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26}, {'q', 'Q', 0x10}};
    std::vector<double> sentAt;
    for (const Key& k : typed) {
        // Sending waits for every low-level hook of the desktop, so the
        // moment before the call is when the key was struck.
        sentAt.push_back(rig::NowMs());
        rig::HardwareKey(k.vk, k.scan, 0);
        rig::HardwareKey(k.vk, k.scan, KEYEVENTF_KEYUP);
        focus.Pump(20, [] { return false; });  // a typist's pace: the next key 20 ms on
    }
    const bool queryStillRunning = rig::ReadBridgeLog(p.Id()).calls == before.calls;
    focus.Pump(5000, [&] { return focus.chars.size() >= std::size(typed); });
    EXPECT_TRUE(queryStillRunning) << "the typing was not done while the bridge was busy";

    const auto& chars = focus.chars;
    ASSERT_EQ(chars.size(), std::size(typed));
    double latest = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(chars[i].ch, typed[i].ch) << "character " << i;
        const double late = chars[i].ms - sentAt[i];
        latest = std::max(latest, late);
        EXPECT_LE(late, 50.0) << "character " << i << " ('" << typed[i].ch << "') arrived " << late
                              << " ms after it was typed";
    }
    std::printf("slow bridge: the latest of %zu characters arrived %.1f ms after it was typed\n", chars.size(), latest);

    // The slow press is shown in the end, and the next press works.
    EXPECT_TRUE(WaitForQueries(p, before.calls + 2, 15000));
    EXPECT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    EXPECT_TRUE(rig::PressCameraKey("on"));
    EXPECT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
}

// A folder of the driver's making that holds the planted library, for use
// as a working directory.
class PlantedFolder {
public:
    PlantedFolder()
    {
        CreateDirectoryA(kDir, nullptr);
        m_ok = CopyFileA((std::string(rig::kSimDir) + "fwrelay-planted\\fwrelay_dll.dll").c_str(), Library().c_str(),
                         FALSE) != FALSE;
    }
    ~PlantedFolder()
    {
        DeleteFileA(Library().c_str());
        RemoveDirectoryA(kDir);
    }
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;
    bool Ok() const { return m_ok; }
    static const char* Dir() { return kDir; }

private:
    static std::string Library() { return std::string(kDir) + "fwrelay_dll.dll"; }
    static constexpr char kDir[] = "C:\\tavrin-planted\\";
    bool m_ok = false;
};

TEST_F(CameraStateTest, ALibraryPlantedInTheWorkingDirectoryIsNeverLoaded)
{
    // The planted library answers "off" where the firmware says "on".
    PlantedFolder planted;
    ASSERT_TRUE(planted.Ok());
    char path[4096] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string realOnPath = rig::EnvironmentWith("PATH", std::string(rig::kSimDir) + "fwrelay;" + path);

    struct Case {
        const char* what;
        const char* environment;
        const char* tray;
    };
    const Case cases[] = {
        {"no library beside the program", nullptr, nullptr},
        {"the real library in a folder on PATH", realOnPath.c_str(), "WEBCAM ON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(rig::RemoveBridge());
        rig::ClearBridgeLog();
        TavrinProcess p = TavrinProcess::Start("", planted.Dir(), c.environment);
        m_main = p.WaitMainWindow(kStartMs);
        ASSERT_NE(m_main, nullptr);

        // A marker refresh behind the first one: once it has asked for the
        // library, so has the first.
        rig::MessageSpy spy(GetWindowThreadProcessId(m_main, nullptr));
        ASSERT_TRUE(spy.Active());
        PostMessageA(m_main, WM_WEBCAM_REFRESH, 0, 0);
        EXPECT_TRUE(rig::WaitFor(kSettleMs, [&] { return spy.Count(WM_WEBCAM_REFRESH, m_main) >= 1; }));
        DWORD_PTR ignored;
        EXPECT_NE(SendMessageTimeoutA(m_main, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMs, &ignored), 0);

        if (c.tray) {
            EXPECT_TRUE(WaitForTray(c.tray)) << TrayDescription();
            EXPECT_GE(rig::ReadBridgeLog(p.Id()).attaches, 1);
        } else {
            ASSERT_TRUE(spy.Settle(m_main, kSettleMs));
            EXPECT_TRUE(TrayIs(nullptr)) << TrayDescription();
        }
        EXPECT_EQ(rig::ReadBridgeLog(p.Id()).planted, 0) << "the planted library was loaded";
    }
}

TEST_F(CameraStateTest, AfterTheShellRestartsTheIconComesBackWithTheCurrentState)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ASSERT_TRUE(WaitForQueries(p, 1));

    // What a restarted shell looks like to the program: its icon is gone
    // (while the camera changed), and "TaskbarCreated" is broadcast to every
    // top-level window. Wine's taskbar never broadcasts it itself.
    ASSERT_TRUE(DeleteIconFromOutside(p));
    ASSERT_TRUE(WaitForTray(nullptr)) << TrayDescription();
    EXPECT_TRUE(rig::SetCameraState("off"));
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);

    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, taskbarCreated, 0, 0));
    ASSERT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    ExpectTrayPicture(IDI_WEBCAM_OFF, "tray-after-shell-restart");

    // Three in a row: one refresh each, and one icon in the end.
    const int calls = rig::ReadBridgeLog(p.Id()).calls;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessageA(HWND_BROADCAST, taskbarCreated, 0, 0));
    EXPECT_TRUE(WaitForQueries(p, calls + 3));
    DWORD_PTR ignored;
    EXPECT_NE(SendMessageTimeoutA(m_main, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMs, &ignored), 0);
    EXPECT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(TrayIs("WEBCAM OFF")) << TrayDescription();
    EXPECT_EQ(rig::ReadBridgeLog(p.Id()).calls, calls + 3) << "exactly one refresh per broadcast";

    // The new icon follows the key as the first one did.
    EXPECT_TRUE(rig::PressCameraKey("on"));
    EXPECT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
}

// The shell can lose the icon without broadcasting anything; the next
// refresh finds its modify refused and adds the icon anew, with the state
// just read: after a key press, and after a resume.
TEST_F(CameraStateTest, AnIconTheShellLostComesBackWithTheNextRefresh)
{
    TavrinProcess p = StartRunning();
    ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ASSERT_TRUE(WaitForQueries(p, 1));

    ASSERT_TRUE(DeleteIconFromOutside(p)) << TrayDescription();
    EXPECT_TRUE(rig::PressCameraKey("off"));
    EXPECT_TRUE(WaitForTray("WEBCAM OFF")) << TrayDescription();
    WaitForPopupGone(p);
    ExpectTrayPicture(IDI_WEBCAM_OFF, "tray-after-lost-icon-key");

    ASSERT_TRUE(DeleteIconFromOutside(p)) << TrayDescription();
    EXPECT_TRUE(rig::SetCameraState("on"));
    const int calls = rig::ReadBridgeLog(p.Id()).calls;
    ASSERT_TRUE(PostMessageA(m_main, WM_POWERBROADCAST, 7, 0));  // resume from suspend
    EXPECT_TRUE(WaitForQueries(p, calls + 1));
    EXPECT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(TrayIs("WEBCAM ON")) << "exactly one icon: " << TrayDescription();
    ExpectTrayPicture(IDI_WEBCAM_ON, "tray-after-lost-icon-resume");
}

TEST_F(CameraStateTest, TheIconGoesWithTheProgram)
{
    for (const char* how : {"-q", "WM_CLOSE"}) {
        SCOPED_TRACE(how);
        TavrinProcess p = StartRunning();
        ASSERT_TRUE(WaitForTray("WEBCAM ON")) << TrayDescription();
        if (std::string(how) == "-q") {
            TavrinProcess quit = TavrinProcess::Start(" -q");
            EXPECT_TRUE(quit.WaitExit(kStartMs))
                << "the quitting copy " << (quit.Running() ? "still runs" : "did not start");
        } else {
            PostMessageA(m_main, WM_CLOSE, 0, 0);
        }
        DWORD code = 99;
        ASSERT_TRUE(p.WaitExit(kStartMs, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(WaitForTray(nullptr, 3000)) << TrayDescription();
    }
}

}  // namespace
