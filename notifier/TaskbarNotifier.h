#pragma once
#include "notifier/PopupAnnouncement.h"
#include "notifier/PopupAnnouncer.h"
#include "notifier/SlideAnimation.h"
#include "winlib/GdiObject.h"
#include "winlib/String.h"
#include "winlib/Wnd.h"

#include <windows.h>

#include <cstdint>

// The borderless popup whose face is a skin bitmap. It slides out of the
// screen edge holding the taskbar, stays, slides back and hides; a click on
// it posts WM_NOTIFIER_CLICK to its owner. While a screen reader runs, the
// words of a show become the popup's window text (its accessible name) and
// are announced once the popup is on the screen; the caption stays empty,
// so the popup looks the same either way.
//
// Members are declared so that destruction releases the caption, the skin,
// the hover font and the normal font in that order.
class CTaskbarNotifier : public CWnd {
public:
    CTaskbarNotifier() = default;
    ~CTaskbarNotifier() override = default;

    // Creates the hidden, zero-sized popup owned by owner's window.
    BOOL CreatePopup(CWnd* owner);
    // Replaces the skin with bitmap resource id; the text area becomes the
    // whole skin. On failure the popup has no picture and keeps the old size.
    BOOL LoadSkin(UINT id);
    void SetFonts();
    void SetTextColors(COLORREF normal, COLORREF hover);
    void SetTextArea(const RECT& rect);

    // Starts a slide-in, or lets a running sequence go on (restarting the
    // stay, or bringing a sliding-out popup back to fully shown).
    void ShowPopup();
    // Stops every animation timer and hides the popup at once. Words of an
    // earlier show not yet announced are dropped; the window text stays.
    void HidePopup();
    // Words for a screen reader for the show that follows (null: none). Kept
    // only while one runs; announced after that show's first placement.
    void AnnounceOnShow(const char* words);

    CWnd* m_owner = nullptr;  // receives WM_NOTIFIER_CLICK; not owned
    CFont m_normalFont;
    CFont m_hoverFont;
    COLORREF m_normalTextColor = 0x00B59285;
    COLORREF m_hoverTextColor = 0x006A240A;
    CSharedHandle<HCURSOR> m_handCursor;  // system cursor: never destroyed
    CBitmap m_skin;
    RECT m_textArea{0, 0, 0, 0};  // client coordinates
    std::int32_t m_skinWidth = 0;
    std::int32_t m_skinHeight = 0;
    CString m_caption;             // "" here: ShowPopup empties it, nothing sets it
    std::int32_t m_mouseOver = 0;  // 0 or 1
    SlideAnimation m_animation;    // m_state .. m_increment
    PopupAnnouncement m_announcement;
    CPopupAnnouncer m_announcer;

protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    int OnCreate(LPCREATESTRUCTA createStruct);
    void OnMouseMove(UINT flags, POINT point);
    void OnDestroy();
    BOOL OnEraseBkgnd(HDC dc);
    void OnPaint();
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    BOOL OnSetCursor(HWND wnd, UINT hitTest, UINT message);
    void OnLButtonUp(UINT flags, POINT point);
    void OnTimer(UINT_PTR id);
    void OnAnnounce();

    SkinInfo CurrentSkin() const;
    void Perform(const PopupCalls& calls);
    void Repaint();
};
