#include "notifier/TaskbarNotifier.h"

#include "app/Messages.h"
#include "notifier/CaptionHover.h"
#include "winlib/WinApp.h"

#include <windowsx.h>

namespace {

constexpr UINT kRepaintFlags = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;                // 0x0105
constexpr UINT kPlaceFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;           // 0x0214
constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS;  // 0x8015

static_assert(kRepaintFlags == 0x0105);
static_assert(kPlaceFlags == 0x0214);
static_assert(kCaptionFormat == 0x8015);
static_assert(static_cast<int>(PopupCall::Show::Hide) == SW_HIDE);
static_assert(static_cast<int>(PopupCall::Show::ShowNoActivate) == SW_SHOWNOACTIVATE);

}  // namespace

BOOL CTaskbarNotifier::CreatePopup(CWnd* owner)
{
    m_owner = owner;
    LPCSTR cls = AfxRegisterWndClass(0, LoadCursorA(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_WINDOW), nullptr);
    return CreateEx(0, cls, nullptr, WS_POPUP, 0, 0, 0, 0, owner ? owner->GetSafeHwnd() : nullptr, nullptr);
}

BOOL CTaskbarNotifier::LoadSkin(UINT id)
{
    m_skin.DeleteObject();
    if (!m_skin.LoadBitmap(id)) return FALSE;

    BITMAP bm{};
    m_skin.GetBitmap(&bm);
    m_skinWidth = bm.bmWidth;
    m_skinHeight = bm.bmHeight;
    SetRect(&m_textArea, 0, 0, m_skinWidth, m_skinHeight);
    return TRUE;
}

// The point-size font only gets the screen's measure of 9 points into a
// LOGFONT; both fonts are made from that one description, so that they
// differ in the underline alone.
void CTaskbarNotifier::SetFonts()
{
    m_normalFont.DeleteObject();
    m_normalFont.CreatePointFont(90, "Arial");

    LOGFONTA lf{};
    m_normalFont.GetLogFont(&lf);
    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 0;
    lf.lfUnderline = 0;
    m_normalFont.DeleteObject();
    m_normalFont.CreateFontIndirect(&lf);

    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 0;
    lf.lfUnderline = 1;
    m_hoverFont.DeleteObject();
    m_hoverFont.CreateFontIndirect(&lf);
}

void CTaskbarNotifier::SetTextColors(COLORREF normal, COLORREF hover)
{
    m_normalTextColor = normal;
    m_hoverTextColor = hover;
    Repaint();
}

void CTaskbarNotifier::SetTextArea(const RECT& rect)
{
    CopyRect(&m_textArea, &rect);
}

void CTaskbarNotifier::ShowPopup()
{
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    ScreenSize screen;
    screen.cx = GetSystemMetrics(SM_CXSCREEN);
    screen.cy = GetSystemMetrics(SM_CYSCREEN);
    Perform(OnShowPopup(m_animation, CurrentSkin(), WorkArea{work.left, work.top, work.right, work.bottom}, screen));
}

void CTaskbarNotifier::HidePopup()
{
    OnAnnouncedHide(m_announcement);
    Perform(OnHidePopup(m_animation));
}

void CTaskbarNotifier::AnnounceOnShow(const char* words)
{
    // The flag is read only for a show that has words.
    OnAnnouncedShow(m_announcement, words, words && m_announcer.ScreenReaderRunning());
}

SkinInfo CTaskbarNotifier::CurrentSkin() const
{
    return SkinInfo{!m_skin.IsEmpty(), m_skinWidth, m_skinHeight};
}

// Makes the animation's calls on this popup. Before the window exists (or
// after it is gone) only the caption changes: a null window handle would
// turn these calls onto the desktop or the thread.
void CTaskbarNotifier::Perform(const PopupCalls& calls)
{
    for (const PopupCall& call : calls) {
        if (call.kind == PopupCall::Kind::ClearCaption) {
            m_caption.Empty();
            continue;
        }
        if (!m_hWnd) continue;
        switch (call.kind) {
        case PopupCall::Kind::ClearCaption: break;
        case PopupCall::Kind::ShowWindow: ::ShowWindow(m_hWnd, static_cast<int>(call.show)); break;
        case PopupCall::Kind::MoveWindow: ::MoveWindow(m_hWnd, call.x, call.y, call.width, call.height, TRUE); break;
        case PopupCall::Kind::Place:
            ::SetWindowPos(m_hWnd, nullptr, call.x, call.y, call.width, call.height, kPlaceFlags);
            // Announced from its own message: the tick that placed the
            // popup ends first, and the screen reader that asks the popup
            // finds it on the screen.
            if (OnAnnouncedPlace(m_announcement) && !PostMessageA(m_hWnd, WM_NOTIFIER_ANNOUNCE, 0, 0)) {
                // A full queue: nothing will clear the mark but this.
                OnAnnouncePostFailed(m_announcement);
            }
            break;
        case PopupCall::Kind::Repaint: Repaint(); break;
        case PopupCall::Kind::SetTimer:
            if (!::SetTimer(m_hWnd, call.timerId, call.period, nullptr)) {
                // Nothing would move the popup on: hidden at once, every
                // timer killed, rather than shown and topmost until the next
                // press. The rest of this event's calls assumed the timer.
                HidePopup();
                return;
            }
            break;
        case PopupCall::Kind::KillTimer: ::KillTimer(m_hWnd, call.timerId); break;
        }
    }
}

void CTaskbarNotifier::Repaint()
{
    if (m_hWnd) RedrawWindow(m_hWnd, nullptr, nullptr, kRepaintFlags);
}

bool CTaskbarNotifier::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE: result = OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam)); return true;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        result = 0;
        return true;
    case WM_DESTROY:
        OnDestroy();
        result = 0;
        return true;
    case WM_ERASEBKGND: result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam)); return true;
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_MOUSELEAVE: result = OnMouseLeave(wParam, lParam); return true;
    case WM_MOUSEHOVER: result = OnMouseHover(wParam, lParam); return true;
    case WM_SETCURSOR:
        result = OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));
        return true;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        result = 0;
        return true;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        result = 0;
        return true;
    case WM_NOTIFIER_ANNOUNCE:
        OnAnnounce();
        result = 0;
        return true;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

int CTaskbarNotifier::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (Default(WM_CREATE, 0, reinterpret_cast<LPARAM>(createStruct)) == -1) return -1;
    m_handCursor = CSharedHandle<HCURSOR>(LoadCursorA(nullptr, IDC_HAND));
    return 0;
}

void CTaskbarNotifier::OnMouseMove(UINT flags, POINT point)
{
    // Renewed on every move: each notification ends the previous request.
    // The window manager's own call: the common controls' _TrackMouseEvent
    // only passes the request on to it, and importing that library for it
    // would keep its classes and theming resident for the whole run.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = 1;  // the hover look at once, not after the system's delay
    TrackMouseEvent(&track);
    Default(WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
}

// Nothing of its own to release: the window goes with its owner's while the
// object lives on, and the fonts and the skin go with the object.
void CTaskbarNotifier::OnDestroy()
{
    Default(WM_DESTROY, 0, 0);
}

BOOL CTaskbarNotifier::OnEraseBkgnd(HDC dc)
{
    // The skin is the whole face; the class brush is never used. Without a
    // skin (only after a failed load) the background is left as it is.
    BITMAP bm{};
    if (!m_skin.GetBitmap(&bm)) return TRUE;
    // Answered as done only when the skin was copied: FALSE leaves the
    // window marked as still to be erased, so the next paint asks again.
    CMemoryDC memory(dc);
    if (!memory.Get()) return FALSE;
    CSelectObject select(memory.Get(), m_skin);
    // The skin is the memory DC's bitmap only when the select worked.
    if (GetCurrentObject(memory.Get(), OBJ_BITMAP) != m_skin.GetSafeHandle()) return FALSE;
    return BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, memory.Get(), 0, 0, SRCCOPY) ? TRUE : FALSE;
}

// Draws the caption: empty in this program, since the skins carry all the
// text, but the caption with its fonts, colours and hover look is part of
// the popup, and the main window configures it all the same.
void CTaskbarNotifier::OnPaint()
{
    CPaintDC dc(m_hWnd);
    const bool hover = CaptionLookFor(m_mouseOver) == CaptionLook::Hover;
    SetTextColor(dc.m_hDC, hover ? m_hoverTextColor : m_normalTextColor);
    CSelectObject font(dc.m_hDC, hover ? m_hoverFont.GetSafeHandle() : m_normalFont.GetSafeHandle());
    SetBkMode(dc.m_hDC, TRANSPARENT);
    RECT area = m_textArea;
    DrawTextA(dc.m_hDC, m_caption, -1, &area, kCaptionFormat);
}

LRESULT CTaskbarNotifier::OnMouseLeave(WPARAM, LPARAM)
{
    if (HoverEnds(m_mouseOver)) Repaint();
    return 0;
}

LRESULT CTaskbarNotifier::OnMouseHover(WPARAM, LPARAM)
{
    if (HoverBegins(m_mouseOver)) Repaint();
    return 0;
}

BOOL CTaskbarNotifier::OnSetCursor(HWND wnd, UINT hitTest, UINT message)
{
    // The hand over all of it: a click anywhere is handed to the owner.
    // Without it (it could not be loaded) the class's arrow stays: a null
    // cursor would hide the pointer over the popup.
    if (hitTest == HTCLIENT && m_handCursor.Get()) {
        SetCursor(m_handCursor);
        return TRUE;
    }
    return static_cast<BOOL>(Default(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(hitTest, message)));
}

void CTaskbarNotifier::OnLButtonUp(UINT flags, POINT point)
{
    // What a click means is the owner's to say; the main window ignores it.
    // A null handle would post a thread message instead.
    if (HWND owner = m_owner ? m_owner->GetSafeHwnd() : nullptr) {
        PostMessageA(owner, WM_NOTIFIER_CLICK, 0, 0);
    }
    Default(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
}

void CTaskbarNotifier::OnTimer(UINT_PTR id)
{
    Perform(OnPopupTimer(m_animation, CurrentSkin(), id));
    Default(WM_TIMER, id, 0);
}

// The window text is the popup's accessible name: what the live region and
// the alert make a screen reader read. It stays when the popup hides, since
// changing a window's text raises a name change of its own, which is not to
// be heard then; a hidden window is not read, and the next announced show
// renames it before it speaks.
void CTaskbarNotifier::OnAnnounce()
{
    const char* words = OnAnnounceMessage(m_announcement);
    if (!words) return;
    SetWindowTextA(m_hWnd, words);
    m_announcer.Announce(m_hWnd, words);
}
