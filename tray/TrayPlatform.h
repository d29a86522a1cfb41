#pragma once
#include <windows.h>
#include <shellapi.h>

class CWnd;

// The three platform calls of the tray icon set, gathered in one place so
// that a test can stand in for the shell, the window creation and the
// cursor. This base class makes the plain calls and is what the program
// uses; a test derives from it and installs its object for a while.
class CTrayPlatform {
public:
    CTrayPlatform() = default;
    virtual ~CTrayPlatform() = default;
    CTrayPlatform(const CTrayPlatform&) = delete;
    CTrayPlatform& operator=(const CTrayPlatform&) = delete;

    // Shell_NotifyIconA.
    virtual BOOL NotifyIcon(DWORD message, NOTIFYICONDATAA* record);
    // wnd.CreateEx with no menu and no creation parameter.
    virtual BOOL CreateTrayWindow(CWnd& wnd, DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                  int y, int cx, int cy, HWND parent);
    // GetCursorPos.
    virtual BOOL ReadCursorPos(POINT* point);

    // The calls in force.
    static CTrayPlatform& Current();
    // Puts platform in force (null: the plain calls) and returns the object
    // it replaces (null when that was the plain calls).
    static CTrayPlatform* Install(CTrayPlatform* platform);
};
