// Faults of the firmware bridge, end to end: a slow export, a reply with
// every bit but bit 0 set, the library gone or without its export between
// two presses. Whatever the bridge does, what is shown follows the answer
// (on, off, or no icon and no popup), no load of the library is left
// behind, and the program keeps running.
#include "app/Resource.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/PopupTrack.h"
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

using rig::TavrinProcess;

constexpr DWORD kSettleMs = 8000;
// The popup at full show over the bottom taskbar of the 1280 x 1024 desktop.
constexpr int kArrivalTop = 1004 - rig::kSkinHeight - 1;

class BridgeFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig::RunningCopy copy;
        ASSERT_TRUE(rig::StartRunningCopy(copy));
        m_process = std::move(copy.process);
        m_main = copy.main;
        m_popup = copy.popup;
        ASSERT_TRUE(WaitForTray("WEBCAM ON")) << rig::TrayDescription();
    }
    void TearDown() override
    {
        m_process.Stop();
        rig::StopAllCopies();
        EXPECT_TRUE(rig::InstallBridge());
        EXPECT_TRUE(rig::SetCameraState("on"));
    }

    static bool WaitForTray(const char* tooltip, DWORD ms = kSettleMs)
    {
        return rig::WaitFor(
            ms, [&] { return rig::TrayShows(tooltip); }, 50);
    }

    // The main window has handled every message posted to it so far and
    // whatever their handling posted in turn; whilePolling runs meanwhile.
    bool Settled(const std::function<void()>& whilePolling = {}) const
    {
        rig::MessageSpy spy(GetWindowThreadProcessId(m_main, nullptr));
        return spy.Active() && spy.Settle(m_main, kSettleMs, whilePolling);
    }

    // After every fault: still running, every load of the library released
    // (either variant), every call made as the bridge expects it.
    void ExpectSound(int calls)
    {
        EXPECT_TRUE(m_process.Running()) << "Tavrin ended";
        EXPECT_TRUE(rig::WaitFor(kSettleMs, [&] { return rig::ReadBridgeLog(m_process.Id()).calls >= calls; }));
        EXPECT_TRUE(Settled());
        const rig::BridgeLog log = rig::ReadBridgeLog(m_process.Id());
        EXPECT_EQ(log.calls, calls);
        EXPECT_EQ(log.attaches, log.detaches) << "the library was left loaded";
        EXPECT_EQ(log.rejected, 0);
    }

    // The popup at full show shows this skin, and clearly not the other.
    void ExpectPopupSkin(int skin, DWORD ms = kSettleMs)
    {
        ASSERT_TRUE(rig::WaitFor(
            ms,
            [&] {
                RECT r;
                GetWindowRect(m_popup, &r);
                return IsWindowVisible(m_popup) && r.top == kArrivalTop;
            },
            2))
            << "the popup did not come out";
        const rig::Pixels expected = rig::ProgramBitmap(skin);
        const rig::Pixels shown = rig::CaptureWindowShowing(m_popup, expected);
        const int other = skin == IDB_SKIN_OFF ? IDB_SKIN_ON : IDB_SKIN_OFF;
        EXPECT_LT(rig::MeanDifference(shown, expected), 0.5) << "skin " << skin << " not shown";
        EXPECT_GT(rig::MeanDifference(shown, rig::ProgramBitmap(other)), 1.0);
    }

    bool WaitForPopupHidden() const
    {
        return rig::WaitFor(
            kSettleMs, [&] { return !IsWindowVisible(m_popup); }, 20);
    }

    TavrinProcess m_process;
    HWND m_main = nullptr;
    HWND m_popup = nullptr;
};

TEST_F(BridgeFaultTest, ASlowExportShowsWhatItFinallyAnswers)
{
    // Each of the press's two queries takes two seconds.
    const int attaches = rig::ReadBridgeLog(m_process.Id()).attaches;
    const double pressed = rig::NowMs();
    EXPECT_TRUE(rig::PressCameraKey("off", 2000));

    // While the firmware thinks, the earlier state stays up and no popup
    // is out. The hook has a thread of its own, so the press returns at
    // once; looked at once the press's first query has loaded the library:
    // the program waits in it.
    EXPECT_TRUE(rig::WaitFor(kSettleMs, [&] { return rig::ReadBridgeLog(m_process.Id()).attaches > attaches; }));
    EXPECT_TRUE(rig::TrayShows("WEBCAM ON")) << rig::TrayDescription();
    RECT r{};
    GetWindowRect(m_popup, &r);
    EXPECT_FALSE(IsWindowVisible(m_popup) && r.bottom - r.top == rig::kSkinHeight) << "the popup came out early";

    ASSERT_TRUE(WaitForTray("WEBCAM OFF", 15000)) << rig::TrayDescription();
    EXPECT_GE(rig::NowMs() - pressed, 3900.0) << "the tray changed before both slow answers came";
    ExpectPopupSkin(IDB_SKIN_OFF, 5000);

    // A slow answer to a refresh after resume from suspend.
    EXPECT_TRUE(rig::SetCameraState("on", 2000));
    PostMessageA(m_main, WM_POWERBROADCAST, 7, 0);
    ASSERT_TRUE(WaitForTray("WEBCAM ON", 15000)) << rig::TrayDescription();
    ExpectSound(1 + 2 + 1);
}

TEST_F(BridgeFaultTest, OnlyBitZeroOfTheReplyCounts)
{
    struct Reply {
        const char* state;
        const char* tooltip;
        int skin;
    };
    // Each case shows the other state than the one before it.
    const Reply replies[] = {
        {"fill=0xFE", "WEBCAM OFF", IDB_SKIN_OFF},        // every bit but bit 0
        {"fill=0xFF", "WEBCAM ON", IDB_SKIN_ON},          // every bit
        {"word=0xFFFFFFFE", "WEBCAM OFF", IDB_SKIN_OFF},  // every bit of the first word but bit 0
        {"reply=0x01", "WEBCAM ON", IDB_SKIN_ON},
    };
    int calls = 1;
    for (const Reply& r : replies) {
        SCOPED_TRACE(r.state);
        EXPECT_TRUE(rig::PressCameraKey(r.state));
        calls += 2;
        EXPECT_TRUE(WaitForTray(r.tooltip)) << rig::TrayDescription();
        ExpectPopupSkin(r.skin);
    }
    ExpectSound(calls);
}

TEST_F(BridgeFaultTest, ALibraryGoneOrWithoutItsExportBetweenTwoPressesShowsNothingUntilItIsBack)
{
    struct Fault {
        const char* name;
        bool (*apply)();
    };
    const Fault faults[] = {
        {"library deleted", &rig::RemoveBridge},
        {"library without the export", &rig::InstallBridgeWithoutExport},
    };
    int calls = 1;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(WaitForPopupHidden());
        ASSERT_TRUE(f.apply());

        // The press finds no state: no popup, and the refresh behind it
        // takes the icon away.
        bool popupSeen = false;
        EXPECT_TRUE(rig::PressCameraKey("off"));
        EXPECT_TRUE(rig::WaitFor(
            kSettleMs,
            [&] {
                popupSeen = popupSeen || IsWindowVisible(m_popup);
                return rig::TrayShows(nullptr);
            },
            5))
            << rig::TrayDescription();
        // Watched until the press's handling and the refresh are over.
        EXPECT_TRUE(Settled([&] { popupSeen = popupSeen || IsWindowVisible(m_popup); }));
        EXPECT_FALSE(popupSeen || IsWindowVisible(m_popup)) << "a popup without a state";

        // Put back, the next press shows the state again.
        EXPECT_TRUE(rig::InstallBridge());
        EXPECT_TRUE(rig::PressCameraKey("on"));
        calls += 2;
        EXPECT_TRUE(WaitForTray("WEBCAM ON")) << rig::TrayDescription();
        ExpectPopupSkin(IDB_SKIN_ON);
    }
    ExpectSound(calls);
}

}  // namespace
