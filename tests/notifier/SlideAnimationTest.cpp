#include "notifier/SlideAnimation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>

// How a failed comparison shows a call (found by the printer through the
// call's own namespace).
void PrintTo(const PopupCall& call, std::ostream* out)
{
    switch (call.kind) {
    case PopupCall::Kind::ClearCaption: *out << "ClearCaption"; return;
    case PopupCall::Kind::ShowWindow: *out << "ShowWindow(" << static_cast<int>(call.show) << ")"; return;
    case PopupCall::Kind::MoveWindow:
        *out << "MoveWindow(" << call.x << "," << call.y << "," << call.width << "x" << call.height << ")";
        return;
    case PopupCall::Kind::Place:
        *out << "Place(" << call.x << "," << call.y << "," << call.width << "x" << call.height << ")";
        return;
    case PopupCall::Kind::Repaint: *out << "Repaint"; return;
    case PopupCall::Kind::SetTimer: *out << "SetTimer(" << call.timerId << "," << call.period << ")"; return;
    case PopupCall::Kind::KillTimer: *out << "KillTimer(" << call.timerId << ")"; return;
    }
    *out << "?";
}

namespace {

using Kind = PopupCall::Kind;
using Show = PopupCall::Show;

constexpr SkinInfo kSkin{true, 213, 119};
constexpr ScreenSize kScreen{1280, 1024};

const PopupCalls kHideCalls{
    PopupCall::KillTimer(IDT_SLIDE_IN), PopupCall::KillTimer(IDT_STAY),    PopupCall::KillTimer(IDT_SLIDE_OUT),
    PopupCall::MoveWindow(0, 0, 0, 0),  PopupCall::ShowWindow(Show::Hide),
};

PopupCalls Concat(PopupCalls a, const PopupCalls& b)
{
    for (const PopupCall& call : b) a.push_back(call);
    return a;
}

// Stands in for the popup's window: applies the calls the way the window
// system would, so that a sequence can be driven by the timers it starts.
struct FakePopupWindow {
    std::map<std::uintptr_t, std::uint32_t> timers;  // running timers and their periods
    bool visible = false;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    int repaints = 0;
    int captionClears = 0;

    void Apply(const PopupCalls& calls)
    {
        for (const PopupCall& call : calls) {
            switch (call.kind) {
            case Kind::ClearCaption: ++captionClears; break;
            case Kind::ShowWindow: visible = call.show != Show::Hide; break;
            case Kind::MoveWindow:
            case Kind::Place:
                x = call.x;
                y = call.y;
                width = call.width;
                height = call.height;
                break;
            case Kind::Repaint: ++repaints; break;
            case Kind::SetTimer: timers[call.timerId] = call.period; break;
            case Kind::KillTimer: timers.erase(call.timerId); break;
            }
        }
    }
};

class Popup {
public:
    explicit Popup(SkinInfo skin = kSkin) : skin(skin) {}

    PopupCalls Show(const WorkArea& work, const ScreenSize& screen = kScreen)
    {
        return Record(OnShowPopup(anim, skin, work, screen));
    }
    PopupCalls Hide() { return Record(OnHidePopup(anim)); }
    // A window only receives WM_TIMER for a timer that runs.
    PopupCalls Tick(std::uintptr_t id)
    {
        EXPECT_EQ(window.timers.count(id), 1u) << "timer " << id << " is not running";
        return Record(OnPopupTimer(anim, skin, id));
    }
    // The one timer that runs at every stage of a normal sequence.
    std::uintptr_t RunningTimer() const
    {
        EXPECT_EQ(window.timers.size(), 1u);
        return window.timers.empty() ? 0 : window.timers.begin()->first;
    }
    // Ticks the running timer until the state differs from `while_`; returns
    // the number of ticks.
    int TickWhile(std::uintptr_t id, PopupState while_, int limit = 1000)
    {
        int ticks = 0;
        do {
            Tick(id);
            ++ticks;
        } while (anim.m_state == while_ && ticks < limit);
        return ticks;
    }

    SlideAnimation anim;
    SkinInfo skin;
    FakePopupWindow window;

private:
    PopupCalls Record(PopupCalls calls)
    {
        window.Apply(calls);
        return calls;
    }
};

TEST(PopupCallsTest, ComparesWholeListsInOrder)
{
    const PopupCall a = PopupCall::KillTimer(IDT_STAY);
    const PopupCall b = PopupCall::SetTimer(IDT_STAY, 3000);
    EXPECT_EQ((PopupCalls{a, b}), (PopupCalls{a, b}));
    EXPECT_NE((PopupCalls{a, b}), (PopupCalls{b, a}));
    EXPECT_NE((PopupCalls{a, b}), PopupCalls{a});
    EXPECT_NE(PopupCalls{a}, (PopupCalls{a, b}));
    EXPECT_NE(PopupCalls{}, PopupCalls{a});
    EXPECT_EQ(PopupCalls{}, PopupCalls{});
    // Calls of one kind differ by their arguments.
    EXPECT_NE(PopupCalls{PopupCall::SetTimer(IDT_STAY, 3000)}, PopupCalls{PopupCall::SetTimer(IDT_STAY, 2999)});
    EXPECT_NE(PopupCalls{PopupCall::Place(1, 2, 3, 4)}, PopupCalls{PopupCall::MoveWindow(1, 2, 3, 4)});
}

// The room is sized for the longest list, the last slide-out tick's; the
// sequence tests below go through every event in every state, and a checked
// build stops on any list that outgrows it.
TEST(PopupCallsTest, TheLastSlideOutTickFillsTheRoomExactly)
{
    SlideAnimation anim;
    anim.m_placement = TaskbarPlacement::TaskbarBottom;
    anim.m_state = PopupState::Disappearing;
    anim.m_startY = anim.m_currentY = 984;  // back at the start
    const PopupCalls calls = OnPopupTimer(anim, kSkin, IDT_SLIDE_OUT);
    EXPECT_EQ(calls.size(), PopupCalls::kCapacity);
    EXPECT_EQ(calls.back(), PopupCall::Place(0, 984, 213, 119));

    PopupCalls full = calls;
    EXPECT_DEBUG_DEATH(full.push_back(PopupCall::Repaint()), "more calls than PopupCalls holds");
    EXPECT_EQ(full, calls);
}

TEST(ChoosePlacementTest, FirstMatchingRuleDecides)
{
    struct Case {
        WorkArea work;
        TaskbarPlacement expected;
    };
    const Case cases[] = {
        {{0, 0, 1280, 984}, TaskbarPlacement::TaskbarBottom},
        {{0, 0, 1200, 1024}, TaskbarPlacement::TaskbarRight},
        {{80, 0, 1280, 1024}, TaskbarPlacement::TaskbarLeft},
        {{0, 40, 1280, 1024}, TaskbarPlacement::TaskbarTop},
        {{0, 0, 1280, 1024}, TaskbarPlacement::TaskbarBottom},  // no taskbar space reserved
        {{0, 40, 1200, 1024}, TaskbarPlacement::TaskbarRight},  // narrower and shorter: a side
        {{80, 40, 1280, 1024}, TaskbarPlacement::TaskbarLeft},
        {{0, 40, 1280, 1064}, TaskbarPlacement::TaskbarBottom},  // moved down, full height
        // Widths and heights compare unsigned: an inverted rectangle is
        // "wide" and "tall", never a side or the top.
        {{100, 0, 50, 1024}, TaskbarPlacement::TaskbarBottom},
        {{0, 100, 1280, 50}, TaskbarPlacement::TaskbarBottom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChoosePlacement(c.work, kScreen), c.expected)
            << c.work.left << "," << c.work.top << "," << c.work.right << "," << c.work.bottom;
    }
}

// A whole sequence, for each taskbar edge: where the popup starts, how fast
// and how far it slides in, the stay, and the slide back to where it began.
struct SequenceCase {
    const char* name;
    WorkArea work;
    TaskbarPlacement placement;
    std::int32_t startX, startY;
    std::uint32_t interval;
    std::int32_t shownX, shownY;
    int ticks;  // each way, including the arrival tick
};

std::ostream& operator<<(std::ostream& out, const SequenceCase& c)
{
    return out << c.name;
}

class SequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTest, SlidesInStaysAndSlidesBack)
{
    const SequenceCase& c = GetParam();
    Popup popup;

    EXPECT_EQ(popup.Show(c.work), (PopupCalls{PopupCall::ClearCaption(), PopupCall::ShowWindow(Show::ShowNoActivate),
                                              PopupCall::SetTimer(IDT_SLIDE_IN, c.interval)}));
    EXPECT_EQ(popup.anim.m_state, PopupState::Hidden);
    EXPECT_EQ(popup.anim.m_placement, c.placement);
    EXPECT_EQ(popup.anim.m_startX, c.startX);
    EXPECT_EQ(popup.anim.m_startY, c.startY);
    EXPECT_EQ(popup.anim.m_currentX, c.startX);
    EXPECT_EQ(popup.anim.m_currentY, c.startY);
    EXPECT_EQ(popup.anim.m_showInterval, c.interval);
    EXPECT_EQ(popup.anim.m_hideInterval, c.interval);

    // Slide in: every tick but the last moves one increment and places.
    int ticks = 0;
    for (;;) {
        const std::int32_t beforeX = popup.anim.m_currentX, beforeY = popup.anim.m_currentY;
        const PopupCalls calls = popup.Tick(IDT_SLIDE_IN);
        ++ticks;
        const PopupCall place = PopupCall::Place(popup.anim.m_currentX, popup.anim.m_currentY, 213, 119);
        if (popup.anim.m_state == PopupState::Waiting) {
            // Arrival: nothing moves, but the popup is placed all the same.
            EXPECT_EQ(popup.anim.m_currentX, beforeX);
            EXPECT_EQ(popup.anim.m_currentY, beforeY);
            EXPECT_EQ(calls,
                      (PopupCalls{PopupCall::KillTimer(IDT_SLIDE_IN), PopupCall::SetTimer(IDT_STAY, 3000), place}));
            break;
        }
        ASSERT_EQ(popup.anim.m_state, PopupState::Appearing);
        EXPECT_EQ(std::abs(popup.anim.m_currentX - beforeX) + std::abs(popup.anim.m_currentY - beforeY), 2);
        ASSERT_EQ(calls, PopupCalls{place}) << "tick " << ticks;
        ASSERT_LT(ticks, 1000);
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(popup.anim.m_currentX, c.shownX);
    EXPECT_EQ(popup.anim.m_currentY, c.shownY);
    EXPECT_EQ(popup.RunningTimer(), IDT_STAY);

    // The end of the stay starts the slide-out but changes no state.
    EXPECT_EQ(popup.Tick(IDT_STAY),
              (PopupCalls{PopupCall::KillTimer(IDT_STAY), PopupCall::SetTimer(IDT_SLIDE_OUT, c.interval)}));
    EXPECT_EQ(popup.anim.m_state, PopupState::Waiting);

    PopupCalls last;
    ticks = 0;
    do {
        last = popup.Tick(IDT_SLIDE_OUT);
        ++ticks;
        if (popup.anim.m_state != PopupState::Hidden) {
            ASSERT_EQ(popup.anim.m_state, PopupState::Disappearing);
            ASSERT_EQ(last, PopupCalls{PopupCall::Place(popup.anim.m_currentX, popup.anim.m_currentY, 213, 119)});
        }
    } while (popup.anim.m_state != PopupState::Hidden && ticks < 1000);
    EXPECT_EQ(ticks, c.ticks);

    // Back: hidden, then placed at the start with the skin's size.
    EXPECT_EQ(last, Concat(Concat({PopupCall::KillTimer(IDT_SLIDE_OUT)}, kHideCalls),
                           {PopupCall::Place(c.startX, c.startY, 213, 119)}));
    EXPECT_FALSE(popup.window.visible);
    EXPECT_TRUE(popup.window.timers.empty());
    EXPECT_EQ(popup.window.x, c.startX);
    EXPECT_EQ(popup.window.y, c.startY);
    EXPECT_EQ(popup.window.width, 213);
    EXPECT_EQ(popup.window.height, 119);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEdge, SequenceTest,
    testing::Values(
        SequenceCase{"Bottom", {0, 0, 1280, 984}, TaskbarPlacement::TaskbarBottom, 1067, 984, 8, 1067, 864, 61},
        SequenceCase{"Right", {0, 0, 1200, 1024}, TaskbarPlacement::TaskbarRight, 1200, 905, 4, 986, 905, 108},
        SequenceCase{"Left", {80, 0, 1280, 1024}, TaskbarPlacement::TaskbarLeft, -133, 905, 4, 81, 905, 108},
        SequenceCase{"Top", {0, 40, 1280, 1024}, TaskbarPlacement::TaskbarTop, 1067, -79, 8, 1067, 41, 61},
        SequenceCase{"WholeScreen", {0, 0, 1280, 1024}, TaskbarPlacement::TaskbarBottom, 1067, 1024, 8, 1067, 904, 61},
        SequenceCase{
            "NarrowerAndShorter", {0, 40, 1200, 1024}, TaskbarPlacement::TaskbarRight, 1200, 905, 4, 986, 905, 108},
        // An odd edge: the last move passes the fully shown y (864) by one.
        SequenceCase{"OddBottom", {0, 0, 1280, 983}, TaskbarPlacement::TaskbarBottom, 1067, 983, 8, 1067, 863, 61},
        SequenceCase{"TallTaskbar", {0, 0, 1280, 1004}, TaskbarPlacement::TaskbarBottom, 1067, 1004, 8, 1067, 884, 61}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// Drives a bottom sequence to each of its stages.
enum class Stage {
    Idle,
    ShownBeforeFirstTick,
    SlidingIn,
    FullyShown,
    StayOver,
    SlidingOut,
    ShownAgainWhileSlidingOut,
};

const WorkArea kBottom{0, 0, 1280, 984};

void DriveTo(Popup& popup, Stage stage)
{
    if (stage == Stage::Idle) return;
    popup.Show(kBottom);
    if (stage == Stage::ShownBeforeFirstTick) return;
    for (int i = 0; i < 10; ++i) popup.Tick(IDT_SLIDE_IN);
    if (stage == Stage::SlidingIn) return;
    popup.TickWhile(IDT_SLIDE_IN, PopupState::Appearing);
    if (stage == Stage::FullyShown) return;
    popup.Tick(IDT_STAY);
    if (stage == Stage::StayOver) return;
    for (int i = 0; i < 10; ++i) popup.Tick(IDT_SLIDE_OUT);
    if (stage == Stage::SlidingOut) return;
    popup.Show(kBottom);
}

TEST(PopupSequenceTest, OneTimerRunsAtEachStage)
{
    struct Case {
        Stage stage;
        PopupState state;
        std::uintptr_t timer;
    };
    const Case cases[] = {
        {Stage::ShownBeforeFirstTick, PopupState::Hidden, IDT_SLIDE_IN},
        {Stage::SlidingIn, PopupState::Appearing, IDT_SLIDE_IN},
        {Stage::FullyShown, PopupState::Waiting, IDT_STAY},
        {Stage::StayOver, PopupState::Waiting, IDT_SLIDE_OUT},
        {Stage::SlidingOut, PopupState::Disappearing, IDT_SLIDE_OUT},
        {Stage::ShownAgainWhileSlidingOut, PopupState::Disappearing, IDT_STAY},
    };
    for (const Case& c : cases) {
        Popup popup;
        DriveTo(popup, c.stage);
        EXPECT_EQ(popup.anim.m_state, c.state) << static_cast<int>(c.stage);
        EXPECT_EQ(popup.RunningTimer(), c.timer) << static_cast<int>(c.stage);
    }
}

TEST(ShowPopupTest, WhileAppearingOnlyRepaintsAndTheSlideGoesOnAtTheSamePace)
{
    Popup popup;
    DriveTo(popup, Stage::SlidingIn);  // 10 ticks in, at y 964
    const SlideAnimation before = popup.anim;

    EXPECT_EQ(popup.Show(kBottom), (PopupCalls{PopupCall::ClearCaption(), PopupCall::Repaint()}));
    EXPECT_EQ(popup.anim.m_state, PopupState::Appearing);
    EXPECT_EQ(popup.anim.m_currentY, before.m_currentY);
    EXPECT_EQ(popup.window.timers, (std::map<std::uintptr_t, std::uint32_t>{{IDT_SLIDE_IN, 8}}));

    EXPECT_EQ(popup.TickWhile(IDT_SLIDE_IN, PopupState::Appearing), 51);
    EXPECT_EQ(popup.anim.m_currentY, 864);
}

TEST(ShowPopupTest, WhileWaitingRestartsTheFullStay)
{
    for (Stage stage : {Stage::FullyShown, Stage::StayOver}) {
        Popup popup;
        DriveTo(popup, stage);
        const SlideAnimation before = popup.anim;
        EXPECT_EQ(popup.Show(kBottom),
                  (PopupCalls{PopupCall::ClearCaption(), PopupCall::Repaint(), PopupCall::KillTimer(IDT_STAY),
                              PopupCall::SetTimer(IDT_STAY, 3000)}));
        EXPECT_EQ(popup.anim.m_state, PopupState::Waiting);
        EXPECT_EQ(popup.anim.m_currentY, before.m_currentY);
    }
}

TEST(ShowPopupTest, WhileDisappearingSnapsBackAndTheNextSlideOutEndsOnePixelPastTheStart)
{
    Popup popup;
    DriveTo(popup, Stage::SlidingOut);
    ASSERT_EQ(popup.anim.m_currentY, 884);

    EXPECT_EQ(popup.Show(kBottom), (PopupCalls{PopupCall::ClearCaption(), PopupCall::KillTimer(IDT_SLIDE_OUT),
                                               PopupCall::SetTimer(IDT_STAY, 3000),
                                               PopupCall::Place(1067, 865, 213, 119), PopupCall::Repaint()}));
    EXPECT_EQ(popup.anim.m_state, PopupState::Disappearing);
    EXPECT_EQ(popup.anim.m_currentY, 865);

    popup.Tick(IDT_STAY);
    EXPECT_EQ(popup.anim.m_state, PopupState::Disappearing);
    EXPECT_EQ(popup.RunningTimer(), IDT_SLIDE_OUT);
    EXPECT_EQ(popup.TickWhile(IDT_SLIDE_OUT, PopupState::Disappearing), 61);
    EXPECT_EQ(popup.anim.m_state, PopupState::Hidden);
    EXPECT_EQ(popup.window.y, 985);
    EXPECT_FALSE(popup.window.visible);
}

TEST(ShowPopupTest, SnapUsesTheEdgeChosenNowButKeepsTheSequencePlacement)
{
    Popup popup;
    DriveTo(popup, Stage::SlidingOut);
    const std::int32_t y = popup.anim.m_currentY;

    // The taskbar has moved to the right since the sequence began.
    const PopupCalls calls = popup.Show({0, 0, 1200, 1024});
    EXPECT_EQ(calls[3], PopupCall::Place(987, y, 213, 119));
    EXPECT_EQ(popup.anim.m_currentX, 987);
    EXPECT_EQ(popup.anim.m_placement, TaskbarPlacement::TaskbarBottom);
    EXPECT_EQ(popup.anim.m_startX, 1067);
    EXPECT_EQ(popup.anim.m_startY, 984);
}

TEST(ShowPopupTest, SetsTheDurationsInEveryStateAndStoresThePlacementOnlyFromHidden)
{
    for (Stage stage : {Stage::Idle, Stage::SlidingIn, Stage::FullyShown, Stage::SlidingOut}) {
        Popup popup;
        DriveTo(popup, stage);
        popup.anim.m_showTime = popup.anim.m_stayTime = popup.anim.m_hideTime = 1;
        const bool fromHidden = popup.anim.m_state == PopupState::Hidden;
        const PopupCalls calls = popup.Show({80, 0, 1280, 1024});
        EXPECT_EQ(calls.front(), PopupCall::ClearCaption());
        EXPECT_EQ(popup.anim.m_showTime, 500u);
        EXPECT_EQ(popup.anim.m_stayTime, 3000u);
        EXPECT_EQ(popup.anim.m_hideTime, 500u);
        EXPECT_EQ(popup.anim.m_placement, fromHidden ? TaskbarPlacement::TaskbarLeft : TaskbarPlacement::TaskbarBottom);
    }
}

TEST(PopupTimerTest, UnknownTimersDoNothing)
{
    Popup popup;
    DriveTo(popup, Stage::SlidingIn);
    const SlideAnimation before = popup.anim;
    for (std::uintptr_t id : {std::uintptr_t{0}, std::uintptr_t{4}, std::uintptr_t{0x101}}) {
        EXPECT_TRUE(OnPopupTimer(popup.anim, popup.skin, id).empty());
    }
    EXPECT_EQ(popup.anim.m_state, before.m_state);
    EXPECT_EQ(popup.anim.m_currentY, before.m_currentY);
}

// Our rule: a hide stops all three timers whatever the state, so none
// survives to drive a hidden popup or to race the next slide-in.
TEST(HidePopupTest, InEveryStageHidesAtTheOriginAndLeavesNoTimerRunning)
{
    for (Stage stage : {Stage::Idle, Stage::ShownBeforeFirstTick, Stage::SlidingIn, Stage::FullyShown, Stage::StayOver,
                        Stage::SlidingOut, Stage::ShownAgainWhileSlidingOut}) {
        Popup popup;
        DriveTo(popup, stage);
        const SlideAnimation before = popup.anim;

        EXPECT_EQ(popup.Hide(), kHideCalls) << static_cast<int>(stage);
        EXPECT_EQ(popup.anim.m_state, PopupState::Hidden);
        EXPECT_TRUE(popup.window.timers.empty()) << static_cast<int>(stage);
        EXPECT_FALSE(popup.window.visible);
        EXPECT_EQ(popup.window.x, 0);
        EXPECT_EQ(popup.window.y, 0);
        EXPECT_EQ(popup.window.width, 0);
        EXPECT_EQ(popup.window.height, 0);
        // Positions, placement and intervals keep their values.
        EXPECT_EQ(popup.anim.m_currentX, before.m_currentX);
        EXPECT_EQ(popup.anim.m_currentY, before.m_currentY);
        EXPECT_EQ(popup.anim.m_startY, before.m_startY);
        EXPECT_EQ(popup.anim.m_placement, before.m_placement);
        EXPECT_EQ(popup.anim.m_showInterval, before.m_showInterval);
    }
}

TEST(HidePopupTest, HideThenShowStartsAFreshSlideIn)
{
    // What every key press does: hide, then show.
    Popup popup;
    DriveTo(popup, Stage::ShownAgainWhileSlidingOut);
    popup.Hide();
    popup.Show(kBottom);
    EXPECT_EQ(popup.RunningTimer(), IDT_SLIDE_IN);
    EXPECT_EQ(popup.anim.m_currentY, 984);
    EXPECT_EQ(popup.TickWhile(IDT_SLIDE_IN, PopupState::Appearing), 61);
    EXPECT_EQ(popup.anim.m_currentY, 864);
}

// Our rule: with nothing to slide (no skin, or a sliding dimension smaller
// than the increment) a show only does the steps that run in every state.
TEST(ShowPopupTest, WithoutASkinToSlideShowsNothingAndStartsNoTimer)
{
    struct Case {
        SkinInfo skin;
        WorkArea work;
    };
    const Case cases[] = {
        {{false, 0, 0}, kBottom},
        {{false, 213, 119}, kBottom},          // a failed load keeps the old size
        {{true, 213, 1}, kBottom},             // too flat to slide up
        {{true, 1, 119}, {0, 0, 1200, 1024}},  // too narrow to slide in from the right
    };
    for (const Case& c : cases) {
        Popup popup(c.skin);
        EXPECT_EQ(popup.Show(c.work), PopupCalls{PopupCall::ClearCaption()});
        EXPECT_EQ(popup.anim.m_state, PopupState::Hidden);
        EXPECT_EQ(popup.anim.m_placement, TaskbarPlacement::None);
        EXPECT_EQ(popup.anim.m_stayTime, 3000u);
        EXPECT_TRUE(popup.window.timers.empty());
        EXPECT_FALSE(popup.window.visible);
    }

    // Only the sliding dimension matters: 1 x 119 still slides up.
    Popup narrow(SkinInfo{true, 1, 119});
    EXPECT_EQ(narrow.Show(kBottom).size(), 3u);
    EXPECT_EQ(narrow.RunningTimer(), IDT_SLIDE_IN);
    EXPECT_EQ(narrow.anim.m_showInterval, 8u);

    // A running sequence is left undisturbed.
    Popup running;
    DriveTo(running, Stage::FullyShown);
    running.skin.loaded = false;
    EXPECT_EQ(running.Show(kBottom), PopupCalls{PopupCall::ClearCaption()});
    EXPECT_EQ(running.anim.m_state, PopupState::Waiting);
    EXPECT_EQ(running.RunningTimer(), IDT_STAY);
}

TEST(ShowPopupTest, StepsAreTheSlidingDimensionOverTheIncrementTruncated)
{
    struct Case {
        SkinInfo skin;
        WorkArea work;
        std::uint32_t interval;
    };
    const Case cases[] = {
        {{true, 213, 2}, kBottom, 500},              // one step
        {{true, 213, 3}, kBottom, 500},              // 3 / 2 = 1
        {{true, 213, 119}, kBottom, 8},              // 59 steps: 8.47 ms truncated
        {{true, 213, 119}, {0, 0, 1200, 1024}, 4},   // 106 steps
        {{true, 2000, 119}, {0, 0, 1200, 1024}, 0},  // 1000 steps: under a millisecond
    };
    for (const Case& c : cases) {
        Popup popup(c.skin);
        popup.Show(c.work);
        EXPECT_EQ(popup.anim.m_showInterval, c.interval) << c.skin.width << "x" << c.skin.height;
        EXPECT_EQ(popup.anim.m_hideInterval, c.interval);
    }
}

}  // namespace
