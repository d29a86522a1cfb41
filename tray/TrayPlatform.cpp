/*
 * Forwards the tray's three platform calls to Windows unless Install has put another object in
 * force; Current chooses between the two at each call.
 */
#include "tray/TrayPlatform.h"

#include "winlib/Wnd.h"

namespace {
CTrayPlatform g_plainCalls;
CTrayPlatform* g_installed = nullptr;
}  // namespace

BOOL CTrayPlatform::NotifyIcon(DWORD message, NOTIFYICONDATAA* record)
{
    return Shell_NotifyIconA(message, record);
}

BOOL CTrayPlatform::CreateTrayWindow(CWnd& wnd, DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                     int y, int cx, int cy, HWND parent)
{
    return wnd.CreateEx(exStyle, className, windowName, style, x, y, cx, cy, parent, nullptr);
}

BOOL CTrayPlatform::ReadCursorPos(POINT* point)
{
    return GetCursorPos(point);
}

CTrayPlatform& CTrayPlatform::Current()
{
    return g_installed ? *g_installed : g_plainCalls;
}

// The installed object is not owned and must outlive its stay here; handing the returned pointer
// back to Install restores the earlier state, null included.
CTrayPlatform* CTrayPlatform::Install(CTrayPlatform* platform)
{
    CTrayPlatform* previous = g_installed;
    g_installed = platform;
    return previous;
}
