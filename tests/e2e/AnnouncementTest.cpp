// Heard as well as seen: with a screen reader running, each press of the
// camera key is announced once, in the popup's own words, after the popup is
// out; without one nothing is announced and nothing for it is loaded.
#include "app/Resource.h"
#include "sim/rig/AnnouncementListener.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSettleMs = 8000;
constexpr int kArrivalTop = 884;  // the popup fully out over the bottom taskbar

using rig::AnnouncementListener;
using rig::HeardEvent;

class AnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig::StartRunningCopy(m_copy)); }
    void TearDown() override
    {
        m_copy.process.Stop();
        rig::StopAllCopies();
        EXPECT_TRUE(rig::InstallBridge());
    }

    bool Out() const
    {
        RECT r;
        GetWindowRect(m_copy.popup, &r);
        return IsWindowVisible(m_copy.popup) && r.top == kArrivalTop;
    }
    bool Hidden() const { return !IsWindowVisible(m_copy.popup); }

    // Presses the key and listens until the popup is fully out.
    bool PressAndListenUntilOut(AnnouncementListener& listener, const char* state)
    {
        if (!rig::PressCameraKey(state)) return false;
        return listener.Listen(4000, [&] { return Out(); });
    }

    // The press's message and the refresh it posts have been handled, with
    // the listener's events handled meanwhile.
    bool Settle(AnnouncementListener& listener)
    {
        rig::MessageSpy spy(m_copy.process.ThreadId());
        return spy.Active() && spy.Settle(m_copy.main, kSettleMs, [&] { listener.Pump(); });
    }

    int Loaded(const char* module) const { return rig::ModuleLoadedIn(m_copy.process.Id(), module); }

    rig::RunningCopy m_copy;
};

TEST_F(AnnouncementTest, AScreenReaderHearsEachPressOnceInThePopupsWordsAndNothingOnHide)
{
    rig::ScreenReaderFlag flag(true);
    ASSERT_TRUE(rig::ScreenReaderFlag::Running());
    AnnouncementListener listener(m_copy.process.Id());
    ASSERT_TRUE(listener.Active());

    struct Press {
        const char* state;
        const char* words;
        int skin;
    };
    for (const Press& p : {Press{"off", "Camera off", IDB_SKIN_OFF}, Press{"on", "Camera on", IDB_SKIN_ON}}) {
        SCOPED_TRACE(p.state);
        const size_t before = listener.Announcements().size();
        ASSERT_TRUE(PressAndListenUntilOut(listener, p.state));
        // Fully out long after the first placement: the announcement has come.
        listener.Listen(300);
        const std::vector<HeardEvent> heard = listener.Announcements();
        ASSERT_EQ(heard.size(), before + 1) << AnnouncementListener::Describe(heard);
        const HeardEvent& e = heard.back();
        EXPECT_EQ(e.hwnd, m_copy.popup) << "not the popup's window";
        EXPECT_EQ(e.name, p.words);
        EXPECT_TRUE(e.visible) << "announced before the popup was out";
        // Named, the popup still shows its skin alone; the bottom of the
        // screen, taskbar included, saved as the user sees it.
        const rig::Pixels skin = rig::ProgramBitmap(p.skin);
        EXPECT_LT(rig::MeanDifference(rig::CaptureWindowShowing(m_copy.popup, skin), skin), 0.5);
        rig::SaveBmp(rig::CaptureScreen(RECT{0, 824, 1280, 1024}),
                     std::string("C:\\tavrin-artefacts\\announced-") + p.state + ".bmp");

        // Back in and hidden: nothing more, not even a name change.
        const size_t all = listener.Heard().size();
        ASSERT_TRUE(listener.Listen(8000, [&] { return Hidden(); }));
        listener.Listen(500);
        std::vector<HeardEvent> later(listener.Heard().begin() + static_cast<std::ptrdiff_t>(all),
                                      listener.Heard().end());
        EXPECT_TRUE(later.empty()) << "after the announcement:" << AnnouncementListener::Describe(later);
    }

    // Two quick presses: the second state is the last word, and no press is
    // heard twice.
    const size_t before = listener.Announcements().size();
    ASSERT_TRUE(rig::PressCameraKey("off"));
    ASSERT_TRUE(rig::PressCameraKey("on"));
    ASSERT_TRUE(listener.Listen(4000, [&] { return Out(); }));
    listener.Listen(300);
    ASSERT_TRUE(Settle(listener));
    std::vector<HeardEvent> heard = listener.Announcements();
    heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_GE(heard.size(), 1u);
    EXPECT_LE(heard.size(), 2u) << AnnouncementListener::Describe(heard);
    EXPECT_EQ(heard.back().name, "Camera on") << AnnouncementListener::Describe(heard);
    for (const HeardEvent& e : heard) EXPECT_EQ(e.hwnd, m_copy.popup);

    // Which events carried them here, for the log.
    std::printf("announcements heard:%s\n", AnnouncementListener::Describe(listener.Announcements()).c_str());
    // What answered the screen reader was loaded for it (so the check of a
    // run without one, below, asks a probe that would see it).
    EXPECT_EQ(Loaded("uiautomationcore.dll"), 1);
    ASSERT_TRUE(listener.Listen(8000, [&] { return Hidden(); }));
}

TEST_F(AnnouncementTest, WithoutAScreenReaderNothingIsAnnouncedAndNothingLoadedForIt)
{
    rig::ScreenReaderFlag flag(false);
    ASSERT_FALSE(rig::ScreenReaderFlag::Running());
    AnnouncementListener listener(m_copy.process.Id());
    ASSERT_TRUE(listener.Active());
    for (const char* state : {"off", "on"}) {
        ASSERT_TRUE(PressAndListenUntilOut(listener, state));
        ASSERT_TRUE(Settle(listener));
        listener.Listen(300);
    }
    EXPECT_TRUE(listener.Heard().empty()) << AnnouncementListener::Describe(listener.Heard());
    EXPECT_EQ(Loaded("tavrin.exe"), 1);
    EXPECT_EQ(Loaded("uiautomationcore.dll"), 0);
    EXPECT_EQ(Loaded("oleacc.dll"), 0);
    // The window is not named either.
    char text[32] = {};
    GetWindowTextA(m_copy.popup, text, sizeof text);
    EXPECT_STREQ(text, "");
    ASSERT_TRUE(listener.Listen(8000, [&] { return Hidden(); }));
}

TEST_F(AnnouncementTest, APressWhoseStateCannotBeReadAnnouncesNothing)
{
    rig::ScreenReaderFlag flag(true);
    AnnouncementListener listener(m_copy.process.Id());
    ASSERT_TRUE(listener.Active());
    ASSERT_TRUE(rig::RemoveBridge());
    ASSERT_TRUE(rig::PressCameraKey("off"));
    bool shown = false;
    rig::MessageSpy spy(m_copy.process.ThreadId());
    ASSERT_TRUE(spy.Active());
    ASSERT_TRUE(spy.Settle(m_copy.main, kSettleMs, [&] {
        listener.Pump();
        shown = shown || IsWindowVisible(m_copy.popup);
    }));
    listener.Listen(500);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(listener.Heard().empty()) << AnnouncementListener::Describe(listener.Heard());
}

}  // namespace
