// The popup end to end: it slides out of the taskbar's edge after a press of
// the camera key, stays three seconds, slides back and hides.
#include "app/Messages.h"
#include "app/Resource.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/PopupTrack.h"
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using rig::TavrinProcess;

constexpr DWORD kStartMs = 15000;
constexpr DWORD kSettleMs = 8000;

using rig::NowMs;
using Sample = rig::PopupSample;

// Where the popup comes from and where it stops, for one taskbar edge.
struct Edge {
    const char* name;
    RECT workArea;
    bool vertical;  // slides along y
    int fixed;      // the coordinate that does not move (x or y)
    int start;      // the moving coordinate, hidden
    int arrival;    // the moving coordinate when fully out: one pixel past
};

const Edge kBottom = {"bottom", {0, 0, 1280, 1004}, true, 1067, 1004, 884};

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig::PrepareNotebook();
        m_process = TavrinProcess::Start();
        m_main = m_process.WaitMainWindow(kStartMs);
        ASSERT_NE(m_main, nullptr);
        // The first refresh has run: the main window is set up and idle.
        ASSERT_TRUE(rig::WaitFor(8000, [&] { return rig::ReadBridgeLog(m_process.Id()).calls >= 1; }));
        auto owned = rig::OwnedWindows(m_main);
        ASSERT_EQ(owned.size(), 1u);
        m_popup = owned[0];
    }
    void TearDown() override
    {
        m_process.Stop();
        rig::StopAllCopies();
        EXPECT_TRUE(rig::InstallBridge());
    }

    static int Moving(const Sample& s, const Edge& e) { return e.vertical ? s.rect.top : s.rect.left; }
    static int Fixed(const Sample& s, const Edge& e) { return e.vertical ? s.rect.left : s.rect.top; }
    static bool Sized(const Sample& s) { return s.Sized(); }

    std::vector<Sample> Track(DWORD ms) { return rig::TrackPopup(m_popup, ms); }

    // Checks one whole sequence: a path that only moves toward the arrival,
    // stays there about three seconds, only moves back, and hides at the
    // start position. Returns the moment of arrival (ms into the track).
    double ExpectSequence(const std::vector<Sample>& samples, const Edge& e)
    {
        SCOPED_TRACE(std::string("edge ") + e.name);
        std::vector<const Sample*> shown;
        for (const Sample& s : samples) {
            if (s.visible && Sized(s)) shown.push_back(&s);
        }
        EXPECT_FALSE(samples.back().visible) << "the popup did not hide again";
        if (shown.size() < 10) {
            ADD_FAILURE() << "the popup was seen " << shown.size() << " times";
            return 0;
        }
        const int toward = e.arrival < e.start ? -1 : 1;
        enum Phase { In, Stay, Out } phase = In;
        double arrivedAt = -1, leftAt = -1;
        int previous = Moving(*shown.front(), e);
        // Caught within the first few ticks of the slide.
        EXPECT_LE(std::abs(previous - e.start), 12) << "first seen at " << previous;
        for (const Sample* s : shown) {
            EXPECT_EQ(Fixed(*s, e), e.fixed);
            const int now = Moving(*s, e);
            const int step = (now - previous) * toward;  // > 0: toward the arrival
            if (phase == In) {
                EXPECT_GE(step, 0) << "moved back while sliding in, at " << now;
                if (now == e.arrival) {
                    phase = Stay;
                    arrivedAt = s->ms;
                }
            } else if (phase == Stay) {
                if (now != e.arrival) {
                    EXPECT_LT(step, 0) << "moved past the arrival, to " << now;
                    phase = Out;
                    leftAt = s->ms;
                }
            } else {
                EXPECT_LE(step, 0) << "moved out again while sliding back, at " << now;
            }
            EXPECT_EQ((now - e.arrival) * toward <= 0, true) << "beyond the arrival: " << now;
            previous = now;
        }
        EXPECT_EQ(phase, Out);
        // Hidden at the start position with the skin's size.
        const Sample& last = samples.back();
        EXPECT_EQ(Moving(last, e), e.start);
        EXPECT_EQ(Fixed(last, e), e.fixed);
        EXPECT_TRUE(Sized(last));
        const double stay = leftAt - arrivedAt;
        EXPECT_GT(stay, 2700) << "stayed " << stay << " ms";
        EXPECT_LT(stay, 4500) << "stayed " << stay << " ms";
        EXPECT_LE(std::abs(previous - e.start), 12) << "last seen at " << previous;
        return arrivedAt;
    }

    // The screen at the popup's place while it is fully out, against the
    // skin it should show; saved as a test artefact.
    void ExpectSkinShown(int skin, const char* artefact)
    {
        const rig::Pixels expected = rig::ProgramBitmap(skin);
        const rig::Pixels shown = rig::CaptureWindowShowing(m_popup, expected);
        rig::SaveBmp(shown, std::string("C:\\tavrin-artefacts\\") + artefact + ".bmp");
        const int other = skin == IDB_SKIN_OFF ? IDB_SKIN_ON : IDB_SKIN_OFF;
        EXPECT_LT(rig::MeanDifference(shown, expected), 0.5) << "skin " << skin << " not shown";
        EXPECT_GT(rig::MeanDifference(shown, rig::ProgramBitmap(other)), 1.0);
    }

    // Waits until the popup stands still at its arrival position.
    bool WaitArrived(const Edge& e, DWORD ms = 4000)
    {
        return rig::WaitFor(
            ms,
            [&] {
                RECT r;
                GetWindowRect(m_popup, &r);
                return IsWindowVisible(m_popup) && (e.vertical ? r.top : r.left) == e.arrival;
            },
            2);
    }

    TavrinProcess m_process;
    HWND m_main = nullptr;
    HWND m_popup = nullptr;
};

TEST_F(PopupTest, KeyPressSlidesThePopupOutOfTheTaskbarAndBack)
{
    // The popup window: borderless, owned, topmost, no taskbar button.
    EXPECT_EQ(GetWindow(m_popup, GW_OWNER), m_main);
    EXPECT_TRUE(GetWindowLongA(m_popup, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongA(m_popup, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_FALSE(GetWindowLongA(m_popup, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_BORDER));

    struct Case {
        const char* state;
        int skin;
        const char* artefact;
    };
    for (const Case& c : {Case{"off", IDB_SKIN_OFF, "popup-off"}, Case{"on", IDB_SKIN_ON, "popup-on"}}) {
        SCOPED_TRACE(c.state);
        EXPECT_TRUE(rig::PressCameraKey(c.state));
        std::vector<Sample> samples = Track(9000);
        ExpectSequence(samples, kBottom);
        for (const Sample& s : samples) EXPECT_NE(s.foreground, m_popup) << "the popup took the foreground";

        // Again, for the picture at full show.
        EXPECT_TRUE(rig::PressCameraKey(c.state));
        ASSERT_TRUE(WaitArrived(kBottom));
        ExpectSkinShown(c.skin, c.artefact);
        ASSERT_TRUE(rig::WaitFor(6000, [&] { return !IsWindowVisible(m_popup); }));
    }
}

TEST_F(PopupTest, SecondPressRestartsFromHiddenWithTheNewState)
{
    EXPECT_TRUE(rig::PressCameraKey("off"));
    ASSERT_TRUE(WaitArrived(kBottom));
    ExpectSkinShown(IDB_SKIN_OFF, "popup-first-press");

    EXPECT_TRUE(rig::PressCameraKey("on"));
    // The restart hides the popup and slides it in again from the edge. The
    // key only reaches Tavrin some time after the press returns: until the
    // popup leaves the arrival, the track would see the first sequence.
    ASSERT_TRUE(rig::WaitFor(
        3000,
        [&] {
            RECT r;
            GetWindowRect(m_popup, &r);
            return !IsWindowVisible(m_popup) || r.top != kBottom.arrival;
        },
        1));
    std::vector<Sample> samples = Track(9000);
    ExpectSequence(samples, kBottom);
    EXPECT_TRUE(rig::PressCameraKey("on"));
    ASSERT_TRUE(WaitArrived(kBottom));
    ExpectSkinShown(IDB_SKIN_ON, "popup-second-press");
}

TEST_F(PopupTest, ThePopupComesFromTheEdgeThatHoldsTheTaskbar)
{
    const Edge edges[] = {
        {"left", {80, 0, 1280, 1024}, false, 905, -133, 81},
        {"right", {0, 0, 1200, 1024}, false, 905, 1200, 986},
        {"top", {0, 40, 1280, 1024}, true, 1067, -79, 41},
        {"bottom", {0, 0, 1280, 984}, true, 1067, 984, 864},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(rig::SetWorkAreaIn(m_process.Id(), e.workArea));
        EXPECT_TRUE(rig::PressCameraKey("off"));
        ExpectSequence(Track(9000), e);
    }
}

TEST_F(PopupTest, AFailedQueryShowsNothingAndLeavesARunningSequenceAlone)
{
    ASSERT_TRUE(rig::RemoveBridge());
    rig::MessageSpy spy(GetWindowThreadProcessId(m_main, nullptr));
    ASSERT_TRUE(spy.Active());
    EXPECT_TRUE(rig::PressCameraKey("off"));
    // The key's message is ahead of the markers (sending waits for every
    // low-level hook); the popup is watched until its handling, and the
    // refresh it posts, are over.
    bool popupSeen = false;
    ASSERT_TRUE(spy.Settle(m_main, kSettleMs, [&] { popupSeen = popupSeen || IsWindowVisible(m_popup); }));
    EXPECT_FALSE(popupSeen || IsWindowVisible(m_popup));

    EXPECT_TRUE(rig::InstallBridge());
    EXPECT_TRUE(rig::PressCameraKey("on"));
    ASSERT_TRUE(WaitArrived(kBottom));
    const double arrived = NowMs();
    ASSERT_TRUE(rig::RemoveBridge());
    EXPECT_TRUE(rig::PressCameraKey("off"));
    // The sequence goes on: still fully out, then back on its own schedule.
    const double trackBegin = NowMs();
    std::vector<Sample> samples = Track(6000);
    double leftAt = -1;
    for (const Sample& s : samples) {
        if (s.visible && s.rect.top != kBottom.arrival) {
            leftAt = s.ms;
            break;
        }
        EXPECT_FALSE(s.visible && s.rect.top > kBottom.arrival) << "restarted";
    }
    ASSERT_GT(leftAt, 0);
    const double stay = trackBegin + leftAt - arrived;
    EXPECT_GT(stay, 2700);
    EXPECT_LT(stay, 4500);
    EXPECT_FALSE(samples.back().visible);
    EXPECT_EQ(samples.back().rect.top, kBottom.start);
}

TEST_F(PopupTest, ThePopupNeverTakesTheFocus)
{
    // A window of the driver's own holds the focus while the popup comes and goes.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TavrinE2eTyping";
    RegisterClassA(&wc);
    HWND typing = CreateWindowExA(0, wc.lpszClassName, "typing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(typing);
    SetFocus(typing);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(GetForegroundWindow(), typing);

    EXPECT_TRUE(rig::PressCameraKey("off"));
    std::vector<Sample> samples = Track(9000);
    ExpectSequence(samples, kBottom);
    for (const Sample& s : samples) EXPECT_EQ(s.foreground, typing);
    EXPECT_EQ(GetFocus(), typing);
    DestroyWindow(typing);
}

TEST_F(PopupTest, AClickOnThePopupReachesTheMainWindowAndChangesNothing)
{
    DWORD thread = GetWindowThreadProcessId(m_main, nullptr);
    rig::MessageSpy spy(thread);
    ASSERT_TRUE(spy.Active());
    EXPECT_TRUE(rig::PressCameraKey("off"));
    ASSERT_TRUE(WaitArrived(kBottom));
    const int calls = rig::ReadBridgeLog(m_process.Id()).calls;

    RECT at;
    GetWindowRect(m_popup, &at);
    rig::ClickAt((at.left + at.right) / 2, (at.top + at.bottom) / 2);
    ASSERT_TRUE(rig::WaitFor(3000, [&] { return spy.Count(WM_NOTIFIER_CLICK, m_main) >= 1; }));
    // A second click message would have been posted with the first; and
    // whatever the first's handling posted has run too.
    ASSERT_TRUE(spy.Settle(m_main, kSettleMs));
    EXPECT_EQ(spy.Count(WM_NOTIFIER_CLICK, m_main), 1);
    for (const auto& e : spy.Entries()) {
        if (e.message == WM_NOTIFIER_CLICK) {
            EXPECT_EQ(e.wParam, 0u);
            EXPECT_EQ(e.lParam, 0);
        }
    }
    // Nothing happened: no query, the sequence goes on, the program runs.
    EXPECT_EQ(rig::ReadBridgeLog(m_process.Id()).calls, calls);
    EXPECT_TRUE(m_process.Running());
    // The key press was one WM_CAMERA_KEY followed by one refresh.
    EXPECT_EQ(spy.Count(WM_CAMERA_KEY, m_main), 1);
    EXPECT_EQ(spy.Count(WM_WEBCAM_REFRESH, m_main), 1);
    EXPECT_TRUE(rig::WaitFor(6000, [&] { return !IsWindowVisible(m_popup); }));
}

}  // namespace
