#pragma once
// The popup's slide animation without a window system: where it comes from,
// how it moves on each timer tick, and which window and timer calls each
// event needs. The window layer (CTaskbarNotifier) reads the work area and
// screen size, hands them in, and makes the returned calls in order.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

enum class PopupState : std::int32_t {
    Hidden = 0,
    Appearing = 1,
    Waiting = 2,
    Disappearing = 3,
};

// The screen edge holding the taskbar; None only before the first show.
enum class TaskbarPlacement : std::int32_t {
    None = 0,
    TaskbarTop = 1,
    TaskbarLeft = 2,
    TaskbarRight = 3,
    TaskbarBottom = 4,
};

// The popup's window timers; each expiry arrives as WM_TIMER with its id.
constexpr std::uintptr_t IDT_SLIDE_IN = 1;
constexpr std::uintptr_t IDT_STAY = 2;
constexpr std::uintptr_t IDT_SLIDE_OUT = 3;

// The primary screen minus docked bars, in screen pixels; right and bottom
// exclusive.
struct WorkArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct ScreenSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

// What the animation needs to know of the skin: the popup is always sized to
// it, and a show needs a picture to show.
struct SkinInfo {
    bool loaded = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The animation members of the popup, in their declared order.
struct SlideAnimation {
    PopupState m_state = PopupState::Hidden;
    std::uint32_t m_showTime = 0;      // ms, slide-in
    std::uint32_t m_stayTime = 0;      // ms, fully shown
    std::uint32_t m_hideTime = 0;      // ms, slide-out
    std::uint32_t m_showInterval = 0;  // ms, period of IDT_SLIDE_IN
    std::uint32_t m_hideInterval = 0;  // ms, period of IDT_SLIDE_OUT
    std::int32_t m_startX = 0;         // top-left just outside the work area
    std::int32_t m_startY = 0;
    std::int32_t m_currentX = 0;  // top-left now
    std::int32_t m_currentY = 0;
    TaskbarPlacement m_placement = TaskbarPlacement::None;
    std::int32_t m_increment = 2;  // pixels per tick
};

// One call of the window layer on the popup's own window.
struct PopupCall {
    enum class Kind {
        ClearCaption,  // m_caption := ""
        ShowWindow,    // ShowWindow(show)
        MoveWindow,    // MoveWindow(x, y, width, height, repaint TRUE)
        Place,         // SetWindowPos(no insert-after, x, y, width, height,
                       //   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER)
        Repaint,       // RedrawWindow(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW)
        SetTimer,      // SetTimer(timerId, period, no callback)
        KillTimer,     // KillTimer(timerId)
    };
    // Values of the platform's SW_ constants.
    enum class Show : std::int32_t {
        Hide = 0,
        ShowNoActivate = 4,
    };

    Kind kind = Kind::ClearCaption;
    Show show = Show::Hide;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uintptr_t timerId = 0;
    std::uint32_t period = 0;

    static PopupCall ClearCaption();
    static PopupCall ShowWindow(Show show);
    static PopupCall MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    static PopupCall Place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    static PopupCall Repaint();
    static PopupCall SetTimer(std::uintptr_t timerId, std::uint32_t period);
    static PopupCall KillTimer(std::uintptr_t timerId);

    bool operator==(const PopupCall& other) const;
    bool operator!=(const PopupCall& other) const { return !(*this == other); }
};

// The calls of one event, in order. The room is fixed, so building a list
// never allocates and cannot fail: it is sized for the longest list any
// event makes, the last slide-out tick's (its own KillTimer, the five calls
// of a hide, the final Place). Adding to a full list is a fault of the rules
// above; checked builds stop on it, others drop the call.
class PopupCalls {
public:
    static constexpr std::size_t kCapacity = 7;

    using value_type = PopupCall;
    using const_iterator = const PopupCall*;
    using iterator = const_iterator;

    PopupCalls() = default;
    PopupCalls(std::initializer_list<PopupCall> calls);

    void push_back(const PopupCall& call);
    void append(const PopupCalls& calls);

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const PopupCall& operator[](std::size_t index) const { return m_calls[index]; }
    const PopupCall& front() const { return m_calls[0]; }
    const PopupCall& back() const { return m_calls[m_size - 1]; }
    const_iterator begin() const { return m_calls; }
    const_iterator end() const { return m_calls + m_size; }

    bool operator==(const PopupCalls& other) const;
    bool operator!=(const PopupCalls& other) const { return !(*this == other); }

private:
    PopupCall m_calls[kCapacity];
    std::size_t m_size = 0;
};

// Pure rules.
TaskbarPlacement ChoosePlacement(const WorkArea& work, const ScreenSize& screen);
// Number of ticks a slide takes for this skin and placement; below 1 there is
// nothing to slide (no skin, or a sliding dimension under the increment).
std::int32_t SlideSteps(const SlideAnimation& anim, const SkinInfo& skin, TaskbarPlacement p);
// Needs SlideSteps(...) >= 1.
void PrepareSlideIn(SlideAnimation& anim, const SkinInfo& skin, TaskbarPlacement p, const WorkArea& work);
// Return true when the popup moved, false when it has arrived / is back.
bool StepSlideIn(SlideAnimation& anim, const SkinInfo& skin);
bool StepSlideOut(SlideAnimation& anim);
void SnapToShown(SlideAnimation& anim, const SkinInfo& skin, TaskbarPlacement p, const WorkArea& work);

// The state machine: each event updates the members and returns the calls to
// make, in order.
PopupCalls OnShowPopup(SlideAnimation& anim, const SkinInfo& skin, const WorkArea& work, const ScreenSize& screen);
PopupCalls OnHidePopup(SlideAnimation& anim);
PopupCalls OnPopupTimer(SlideAnimation& anim, const SkinInfo& skin, std::uintptr_t timerId);
