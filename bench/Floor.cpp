// The floors of the benchmark's latencies. tavrin_floor: the least work a
// correct program must do for one press of the camera key. A low-level hook
// classifies and posts; the window asks the bridge once, then makes one
// window move (the popup at the skin's size) and one shell request (the
// tray's tooltip). tavrin_floor_calls (TAVRIN_FLOOR_CALLS): the calls a
// correct press makes here, and no more: two bridge queries (the popup's
// and the tray's), the popup hidden, three shell requests, and the popup
// shown at full size at the first tick of a timer of one slide step's
// period: a popup that slides shows first at its first step, and a window
// timer comes only once the queue holds nothing else.
// Tavrin's key-to-popup and key-to-tray times are read as ratios to these.
#include "webcam/AcpiBridge.h"
#include "webcam/CameraKeyFilter.h"

#include <windows.h>
#include <shellapi.h>

namespace {

constexpr char kMainClass[] = "TavrinFloor";
constexpr char kPopupClass[] = "TavrinFloorPopup";
// The program's own number, so that the benchmark's timing reads both alike.
constexpr UINT kCameraKey = WM_USER + 901;
constexpr UINT_PTR kHideTimer = 1;
constexpr UINT_PTR kSlideTimer = 2;
constexpr UINT kSlideStepMs = 8;  // the slide's period with the skin's height
constexpr int kSkinWidth = 213;
constexpr int kSkinHeight = 119;

HWND g_main;
HWND g_popup;
NOTIFYICONDATAA g_icon;

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && IsCameraKeyEvent(static_cast<std::uint32_t>(wParam), event->scanCode, event->flags)) {
        PostMessageA(g_main, kCameraKey, 0, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void SetTip(bool on)
{
    lstrcpyA(g_icon.szTip, on ? "WEBCAM ON" : "WEBCAM OFF");
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kCameraKey: {
        const WebcamState state = AcpiBridge::QueryWebcamState();
        if (!state.succeeded) return 0;
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
#ifdef TAVRIN_FLOOR_CALLS
        ShowWindow(g_popup, SW_HIDE);
        SetTimer(window, kSlideTimer, kSlideStepMs, nullptr);
#else
        SetWindowPos(g_popup, HWND_TOPMOST, work.right - kSkinWidth - 1, work.bottom - kSkinHeight - 1, kSkinWidth,
                     kSkinHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
#endif
#ifdef TAVRIN_FLOOR_CALLS
        const WebcamState trayState = AcpiBridge::QueryWebcamState();
        if (!trayState.succeeded) return 0;
        g_icon.hIcon = LoadIconA(nullptr, trayState.cameraOn ? IDI_APPLICATION : IDI_INFORMATION);
        Shell_NotifyIconA(NIM_MODIFY, &g_icon);
        SetTip(trayState.cameraOn);
        Shell_NotifyIconA(NIM_MODIFY, &g_icon);
#else
        SetTip(state.cameraOn);
#endif
        Shell_NotifyIconA(NIM_MODIFY, &g_icon);
        // Not part of the press: out of the way before the next one.
        SetTimer(window, kHideTimer, 300, nullptr);
        return 0;
    }
    case WM_TIMER:
        KillTimer(window, wParam);
        if (wParam == kSlideTimer) {
            RECT work{};
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            SetWindowPos(g_popup, HWND_TOPMOST, work.right - kSkinWidth - 1, work.bottom - kSkinHeight - 1, kSkinWidth,
                         kSkinHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else {
            ShowWindow(g_popup, SW_HIDE);
        }
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY:
        Shell_NotifyIconA(NIM_DELETE, &g_icon);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &MainProc;
    wc.hInstance = instance;
    wc.lpszClassName = kMainClass;
    RegisterClassA(&wc);
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kPopupClass;
    RegisterClassA(&wc);
    g_main = CreateWindowExA(WS_EX_TOOLWINDOW, kMainClass, kMainClass, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
    g_popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, kPopupClass, WS_POPUP, 0, 0, 0, 0, g_main,
                              nullptr, instance, nullptr);

    // A correct program shows the state from the start.
    g_icon.cbSize = sizeof g_icon;
    g_icon.hWnd = g_main;
    g_icon.uID = 1;
    g_icon.uFlags = NIF_ICON | NIF_TIP;
    g_icon.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    SetTip(AcpiBridge::QueryWebcamState().cameraOn);
    Shell_NotifyIconA(NIM_ADD, &g_icon);

    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, &KeyboardHook, instance, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    UnhookWindowsHookEx(hook);
    return 0;
}
