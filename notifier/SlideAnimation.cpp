/*
 * Decides which window calls a show, a hide or a timer tick of the sliding popup needs, without
 * making them itself. Each event updates the SlideAnimation and returns the calls as an ordered
 * list. A show of a hidden popup picks the screen edge, prepares start point and intervals, and
 * starts the slide-in timer; from there the ticks carry it through stay and slide-out to hidden,
 * each stage killing its own timer and setting the next. The steps measure from the start point
 * and edge stored by the preparation, so that has to come first.
 */
#include "notifier/SlideAnimation.h"

#include <cassert>

PopupCall PopupCall::ClearCaption()
{
    // A default-built call already is the clear-caption one; the other factories start from the
    // same defaults and overwrite only what their kind uses.
    return PopupCall{};
}

PopupCall PopupCall::ShowWindow(Show show)
{
    PopupCall call;
    call.kind = Kind::ShowWindow;
    call.show = show;
    return call;
}

PopupCall PopupCall::MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    PopupCall call;
    call.kind = Kind::MoveWindow;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    return call;
}

PopupCall PopupCall::Place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    PopupCall call = MoveWindow(x, y, width, height);
    // Only the kind tells this from a MoveWindow, so the two compare unequal even with the same
    // rectangle.
    call.kind = Kind::Place;
    return call;
}

PopupCall PopupCall::Repaint()
{
    PopupCall call;
    call.kind = Kind::Repaint;
    return call;
}

PopupCall PopupCall::SetTimer(std::uintptr_t timerId, std::uint32_t period)
{
    PopupCall call;
    call.kind = Kind::SetTimer;
    call.timerId = timerId;
    call.period = period;
    return call;
}

PopupCall PopupCall::KillTimer(std::uintptr_t timerId)
{
    PopupCall call;
    call.kind = Kind::KillTimer;
    call.timerId = timerId;
    return call;
}

bool PopupCall::operator==(const PopupCall& other) const
{
    // Fields a kind does not use are compared too; the factories leave those at their defaults, so
    // calls built alike are equal.
    return kind == other.kind && show == other.show && x == other.x && y == other.y && width == other.width &&
           height == other.height && timerId == other.timerId && period == other.period;
}

PopupCalls::PopupCalls(std::initializer_list<PopupCall> calls)
{
    for (const PopupCall& call : calls) push_back(call);
}

void PopupCalls::push_back(const PopupCall& call)
{
    assert(m_size < kCapacity && "an event makes more calls than PopupCalls holds");
    // With asserts compiled out, a call beyond the capacity is dropped. The longest list built
    // here has seven calls, on the last slide-out tick: one kill, the five of OnHidePopup and a
    // Place.
    if (m_size < kCapacity) m_calls[m_size++] = call;
}

void PopupCalls::append(const PopupCalls& calls)
{
    for (const PopupCall& call : calls) push_back(call);
}

bool PopupCalls::operator==(const PopupCalls& other) const
{
    // Order counts: the same calls in another sequence are a different list.
    if (m_size != other.m_size) return false;
    for (std::size_t i = 0; i < m_size; ++i) {
        if (m_calls[i] != other.m_calls[i]) return false;
    }
    return true;
}

namespace {

// Two's-complement differences, so that absurd rectangles wrap instead of
// overflowing; the placement test reads them as unsigned.
std::uint32_t Extent(std::int32_t from, std::int32_t to)
{
    return static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
}

PopupCall PlaceAt(const SlideAnimation& anim, const SkinInfo& skin)
{
    return PopupCall::Place(anim.m_currentX, anim.m_currentY, skin.width, skin.height);
}

}  // namespace

// The edge is inferred from where the work area falls short of the screen. On 1920 x 1080, a work
// area spanning x 0 to 1880 gives right, 40 to 1920 gives left, and full width with top 40 gives
// top. A work area as large as the screen falls through to bottom; None is never returned.
TaskbarPlacement ChoosePlacement(const WorkArea& work, const ScreenSize& screen)
{
    const std::uint32_t ww = Extent(work.left, work.right);
    const std::uint32_t wh = Extent(work.top, work.bottom);
    // Width is tested first, so a work area short in both directions counts as a left or right
    // taskbar.
    if (ww < static_cast<std::uint32_t>(screen.cx)) {
        return work.left == 0 ? TaskbarPlacement::TaskbarRight : TaskbarPlacement::TaskbarLeft;
    }
    if (wh < static_cast<std::uint32_t>(screen.cy) && work.top != 0) return TaskbarPlacement::TaskbarTop;
    return TaskbarPlacement::TaskbarBottom;
}

// Counts the whole increments in the popup's size along the slide, rounded down: height 100 with
// increment 30 gives 3. Zero means no slide is possible, and the increment is checked before it
// divides.
std::int32_t SlideSteps(const SlideAnimation& anim, const SkinInfo& skin, TaskbarPlacement p)
{
    if (!skin.loaded || anim.m_increment <= 0) return 0;
    const bool vertical = p == TaskbarPlacement::TaskbarTop || p == TaskbarPlacement::TaskbarBottom;
    const std::int32_t d = vertical ? skin.height : skin.width;
    return d / anim.m_increment;
}

// Needs SlideSteps of at least 1 for p, because the count divides both times; OnShowPopup checks
// that first. The start lies just outside the work area on the taskbar's side: with right 1920,
// bottom 1040 and a 200 x 100 popup, a bottom taskbar gives (1720, 1040).
void PrepareSlideIn(SlideAnimation& anim, const SkinInfo& skin, TaskbarPlacement p, const WorkArea& work)
{
    const std::int32_t w = skin.width;
    const std::int32_t h = skin.height;
    const auto steps = static_cast<std::uint32_t>(SlideSteps(anim, skin, p));
    // Three steps turn a time of 500 into an interval of 166. The hide interval is fixed here as
    // well and kept until the stay ends.
    anim.m_showInterval = anim.m_showTime / steps;
    anim.m_hideInterval = anim.m_hideTime / steps;

    switch (p) {
    case TaskbarPlacement::TaskbarTop:
        anim.m_startX = work.right - w;
        anim.m_startY = work.top - h;
        break;
    case TaskbarPlacement::TaskbarLeft:
        anim.m_startX = work.left - w;
        anim.m_startY = work.bottom - h;
        break;
    case TaskbarPlacement::TaskbarRight:
        anim.m_startX = work.right;
        anim.m_startY = work.bottom - h;
        break;
    case TaskbarPlacement::TaskbarBottom:
    case TaskbarPlacement::None:
        anim.m_startX = work.right - w;
        anim.m_startY = work.bottom;
        break;
    }
    anim.m_currentX = anim.m_startX;
    anim.m_currentY = anim.m_startY;
    anim.m_placement = p;
}

// The test comes before the move, so the last move may overshoot the fully
// shown position by up to one increment less one pixel.
bool StepSlideIn(SlideAnimation& anim, const SkinInfo& skin)
{
    // With height 100 and increment 30 the offset from the start goes 30, 60, 90, 120; the fifth
    // tick finds 120 and returns false without moving.
    const std::int32_t inc = anim.m_increment;
    switch (anim.m_placement) {
    case TaskbarPlacement::TaskbarTop:
        if (anim.m_currentY - anim.m_startY < skin.height) {
            anim.m_currentY += inc;
            return true;
        }
        return false;
    case TaskbarPlacement::TaskbarLeft:
        if (anim.m_currentX - anim.m_startX < skin.width) {
            anim.m_currentX += inc;
            return true;
        }
        return false;
    case TaskbarPlacement::TaskbarRight:
        if (anim.m_currentX > anim.m_startX - skin.width) {
            anim.m_currentX -= inc;
            return true;
        }
        return false;
    case TaskbarPlacement::TaskbarBottom:
        if (anim.m_currentY > anim.m_startY - skin.height) {
            anim.m_currentY -= inc;
            return true;
        }
        return false;
    case TaskbarPlacement::None: break;
    }
    return false;
}

// Moves back towards the start, again testing before moving. From an offset of 120 steps of 30
// land exactly on the start; from the 100 left by SnapToShown they go 70, 40, 10, -20, and the
// next tick returns false.
bool StepSlideOut(SlideAnimation& anim)
{
    const std::int32_t inc = anim.m_increment;
    switch (anim.m_placement) {
    case TaskbarPlacement::TaskbarTop:
        if (anim.m_currentY > anim.m_startY) {
            anim.m_currentY -= inc;
            return true;
        }
        return false;
    case TaskbarPlacement::TaskbarLeft:
        if (anim.m_currentX > anim.m_startX) {
            anim.m_currentX -= inc;
            return true;
        }
        return false;
    case TaskbarPlacement::TaskbarRight:
        if (anim.m_currentX < anim.m_startX) {
            anim.m_currentX += inc;
            return true;
        }
        return false;
    case TaskbarPlacement::TaskbarBottom:
        if (anim.m_currentY < anim.m_startY) {
            anim.m_currentY += inc;
            return true;
        }
        return false;
    case TaskbarPlacement::None: break;
    }
    return false;
}

// Sets only the axis of the slide, exactly and without the overshoot; the other coordinate keeps
// the value PrepareSlideIn gave it.
void SnapToShown(SlideAnimation& anim, const SkinInfo& skin, TaskbarPlacement p, const WorkArea& work)
{
    switch (p) {
    case TaskbarPlacement::TaskbarRight: anim.m_currentX = work.right - skin.width; break;
    case TaskbarPlacement::TaskbarLeft: anim.m_currentX = work.left; break;
    case TaskbarPlacement::TaskbarTop: anim.m_currentY = work.top; break;
    case TaskbarPlacement::TaskbarBottom: anim.m_currentY = work.bottom - skin.height; break;
    case TaskbarPlacement::None: break;
    }
}

PopupCalls OnShowPopup(SlideAnimation& anim, const SkinInfo& skin, const WorkArea& work, const ScreenSize& screen)
{
    PopupCalls calls{PopupCall::ClearCaption()};
    // These must be set before PrepareSlideIn, which divides the first two into intervals.
    anim.m_showTime = 500;
    anim.m_hideTime = 500;
    anim.m_stayTime = 3000;
    const TaskbarPlacement p = ChoosePlacement(work, screen);

    // Without a picture to slide (no skin, or too small to make one step)
    // there is nothing to show; a sequence already running goes on as it is.
    if (SlideSteps(anim, skin, p) < 1) return calls;

    switch (anim.m_state) {
    case PopupState::Hidden:
        // Shown with the rectangle it has (0 x 0 after a hide) and placed by
        // the first tick; never taking the focus from the user's window.
        calls.push_back(PopupCall::ShowWindow(PopupCall::Show::ShowNoActivate));
        // The state stays Hidden until the first slide-in tick, so another show before that tick
        // prepares the slide afresh.
        PrepareSlideIn(anim, skin, p, work);
        calls.push_back(PopupCall::SetTimer(IDT_SLIDE_IN, anim.m_showInterval));
        break;
    case PopupState::Appearing: calls.push_back(PopupCall::Repaint()); break;
    case PopupState::Waiting:
        calls.push_back(PopupCall::Repaint());
        // Restarting the timer gives a repeated show its full stay again.
        calls.push_back(PopupCall::KillTimer(IDT_STAY));
        calls.push_back(PopupCall::SetTimer(IDT_STAY, anim.m_stayTime));
        break;
    case PopupState::Disappearing:
        // A popup on its way out is put back at once instead of sliding in again. The slide-out
        // timer has to stop, or its next tick would move the popup away from the restored
        // position.
        calls.push_back(PopupCall::KillTimer(IDT_SLIDE_OUT));
        calls.push_back(PopupCall::SetTimer(IDT_STAY, anim.m_stayTime));
        SnapToShown(anim, skin, p, work);
        calls.push_back(PlaceAt(anim, skin));
        calls.push_back(PopupCall::Repaint());
        break;
    }
    return calls;
}

PopupCalls OnHidePopup(SlideAnimation& anim)
{
    // Every animation timer stops, not only the one the state names: in the
    // stages between two states another one runs, and a survivor would go
    // on moving the hidden popup or race a following slide-in.
    PopupCalls calls{
        PopupCall::KillTimer(IDT_SLIDE_IN),           PopupCall::KillTimer(IDT_STAY),
        PopupCall::KillTimer(IDT_SLIDE_OUT),          PopupCall::MoveWindow(0, 0, 0, 0),
        PopupCall::ShowWindow(PopupCall::Show::Hide),
    };
    // From here the next show starts a complete slide-in.
    anim.m_state = PopupState::Hidden;
    return calls;
}

PopupCalls OnPopupTimer(SlideAnimation& anim, const SkinInfo& skin, std::uintptr_t timerId)
{
    PopupCalls calls;
    if (timerId == IDT_SLIDE_IN) {
        anim.m_state = PopupState::Appearing;
        // A false step means the popup is fully shown, so the stay begins on this same tick; the
        // placement below then repeats the unchanged position.
        if (!StepSlideIn(anim, skin)) {
            calls.push_back(PopupCall::KillTimer(IDT_SLIDE_IN));
            calls.push_back(PopupCall::SetTimer(IDT_STAY, anim.m_stayTime));
            anim.m_state = PopupState::Waiting;
        }
        calls.push_back(PlaceAt(anim, skin));
    } else if (timerId == IDT_STAY) {
        // A window timer repeats until killed, so the stay timer is stopped once it has fired.
        calls.push_back(PopupCall::KillTimer(IDT_STAY));
        calls.push_back(PopupCall::SetTimer(IDT_SLIDE_OUT, anim.m_hideInterval));
    } else if (timerId == IDT_SLIDE_OUT) {
        anim.m_state = PopupState::Disappearing;
        if (!StepSlideOut(anim)) {
            calls.push_back(PopupCall::KillTimer(IDT_SLIDE_OUT));
            calls.append(OnHidePopup(anim));
        }
        // Leaves even a hidden popup at the start position with the skin's
        // size; the flags do not show it.
        calls.push_back(PlaceAt(anim, skin));
    }
    return calls;
}
