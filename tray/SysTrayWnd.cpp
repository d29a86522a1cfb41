#include "tray/SysTrayWnd.h"

#include "app/Messages.h"
#include "tray/SysTrayIcon.h"
#include "tray/TrayPlatform.h"

bool CSysTrayWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_TRAY_CALLBACK: result = OnTrayCallback(wParam, lParam); return true;
    default: return false;
    }
}

LRESULT CSysTrayWnd::OnTrayCallback(WPARAM wParam, LPARAM lParam)
{
    // The shell does not say where the pointer was, so every notification
    // takes the cursor position of the moment; a failed read leaves (0, 0).
    POINT pt = {0, 0};
    CTrayPlatform::Current().ReadCursorPos(&pt);

    // The set never asks for a newer notification version, so wParam is the
    // icon id and lParam the mouse message.
    CSysTrayIcon* owner = m_pOwner;
    if (!owner) return 0;
    const UINT id = static_cast<UINT>(wParam);
    const int x = pt.x;
    const int y = pt.y;
    switch (lParam) {
    case WM_MOUSEMOVE: owner->OnTrayMouseMove(id, x, y); break;
    case WM_LBUTTONDOWN: owner->OnTrayLButtonDown(id, x, y); break;
    case WM_LBUTTONUP: owner->OnTrayLButtonUp(id, x, y); break;
    case WM_LBUTTONDBLCLK: owner->OnTrayLButtonDblClk(id, x, y); break;
    case WM_RBUTTONDOWN: owner->OnTrayRButtonDown(id, x, y); break;
    case WM_RBUTTONUP: owner->OnTrayRButtonUp(id, x, y); break;
    case WM_RBUTTONDBLCLK: owner->OnTrayRButtonDblClk(id, x, y); break;
    case WM_MBUTTONDOWN: owner->OnTrayMButtonDown(id, x, y); break;
    case WM_MBUTTONUP: owner->OnTrayMButtonUp(id, x, y); break;
    case WM_MBUTTONDBLCLK: owner->OnTrayMButtonDblClk(id, x, y); break;
    default: break;
    }
    return 0;
}
