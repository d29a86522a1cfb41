// The floor of the benchmark's memory figures: the start-up and press work a
// correct program must do, and nothing more. It reads the baseboard record
// through WMI (the program's own reader and model table), watches the
// keyboard through a low-level hook, has one window with a skin loaded and
// one tray icon. A press asks the bridge once, loads the skin for the state,
// shows the popup at full size with the skin on it and updates the icon; the
// popup hides again a moment later. With TAVRIN_FLOOR_HOOK_THREAD the hook
// runs on a thread of its own (the program's choice, not a requirement), so
// the thread's cost can be read as the difference between the two.
#include "app/Resource.h"
#include "platform/SupportedModel.h"
#include "webcam/AcpiBridge.h"
#include "webcam/CameraKeyFilter.h"
#ifdef TAVRIN_FLOOR_HOOK_THREAD
#include "webcam/KeyboardHookThread.h"
#endif

#include <windows.h>
#include <shellapi.h>

namespace {

constexpr char kMainClass[] = "TavrinMemoryFloor";
constexpr char kPopupClass[] = "TavrinMemoryFloorPopup";
constexpr UINT kCameraKey = WM_APP + 1;
constexpr UINT_PTR kHideTimer = 1;

HINSTANCE g_instance;
HWND g_main;
HWND g_popup;
HBITMAP g_skin;
NOTIFYICONDATAA g_icon;

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && IsCameraKeyEvent(static_cast<std::uint32_t>(wParam), event->scanCode, event->flags)) {
        PostMessageA(g_main, kCameraKey, 0, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

SIZE LoadSkin(bool on)
{
    if (g_skin) DeleteObject(g_skin);
    g_skin = LoadBitmapA(g_instance, MAKEINTRESOURCEA(on ? IDB_SKIN_ON : IDB_SKIN_OFF));
    BITMAP bm{};
    GetObjectA(g_skin, sizeof bm, &bm);
    return {bm.bmWidth, bm.bmHeight};
}

void ShowState(bool on)
{
    if (g_icon.hIcon) DestroyIcon(g_icon.hIcon);
    g_icon.hIcon = static_cast<HICON>(
        LoadImageA(g_instance, MAKEINTRESOURCEA(on ? IDI_WEBCAM_ON : IDI_WEBCAM_OFF), IMAGE_ICON, 16, 16, 0));
    lstrcpyA(g_icon.szTip, on ? "WEBCAM ON" : "WEBCAM OFF");
}

LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, g_skin);
        BITMAP bm{};
        GetObjectA(g_skin, sizeof bm, &bm);
        BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kCameraKey: {
        const WebcamState state = AcpiBridge::QueryWebcamState();
        if (!state.succeeded) return 0;
        const SIZE size = LoadSkin(state.cameraOn);
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        SetWindowPos(g_popup, HWND_TOPMOST, work.right - size.cx - 1, work.bottom - size.cy - 1, size.cx, size.cy,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ShowState(state.cameraOn);
        Shell_NotifyIconA(NIM_MODIFY, &g_icon);
        SetTimer(window, kHideTimer, 300, nullptr);
        return 0;
    }
    case WM_TIMER:
        KillTimer(window, kHideTimer);
        ShowWindow(g_popup, SW_HIDE);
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
    // The record is read whatever it says: the floor is about the work.
    IsSupportedModel();
    g_instance = instance;

    WNDCLASSA wc{};
    wc.lpfnWndProc = &MainProc;
    wc.hInstance = instance;
    wc.lpszClassName = kMainClass;
    RegisterClassA(&wc);
    wc.lpfnWndProc = &PopupProc;
    wc.lpszClassName = kPopupClass;
    RegisterClassA(&wc);
    g_main = CreateWindowExA(WS_EX_TOOLWINDOW, kMainClass, kMainClass, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
    g_popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, kPopupClass, WS_POPUP, 0, 0, 0, 0, g_main,
                              nullptr, instance, nullptr);
    LoadSkin(false);

    // A correct program shows the state from the start.
    const WebcamState state = AcpiBridge::QueryWebcamState();
    g_icon.cbSize = sizeof g_icon;
    g_icon.hWnd = g_main;
    g_icon.uID = 1;
    g_icon.uFlags = NIF_ICON | NIF_TIP;
    ShowState(state.cameraOn);
    if (state.succeeded) Shell_NotifyIconA(NIM_ADD, &g_icon);

#ifdef TAVRIN_FLOOR_HOOK_THREAD
    CKeyboardHookThread hookThread;
    hookThread.Start(&KeyboardHook, instance);
#else
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, &KeyboardHook, instance, 0);
#endif
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
#ifndef TAVRIN_FLOOR_HOOK_THREAD
    UnhookWindowsHookEx(hook);
#endif
    return 0;
}
