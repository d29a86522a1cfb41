#pragma once
#include "winlib/Wnd.h"

class CSysTrayIcon;

// The hidden window that receives the shell's mouse notifications for the
// icons of one CSysTrayIcon and hands each one to the matching handler of
// that set. It is never shown.
class CSysTrayWnd : public CWnd {
public:
    // The set that contains this window; not owned. Null until the set's
    // constructor has created the window.
    CSysTrayIcon* m_pOwner = nullptr;

    // WM_TRAY_CALLBACK: wParam is the icon id, lParam the mouse message.
    // Always 0.
    LRESULT OnTrayCallback(WPARAM wParam, LPARAM lParam);

protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};
