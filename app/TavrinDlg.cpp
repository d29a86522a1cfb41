#include "app/TavrinDlg.h"

#include "app/Messages.h"
#include "app/Resource.h"
#include "app/TavrinApp.h"
#include "webcam/StateRefresh.h"
#include "winlib/WinApp.h"

#include <wtsapi32.h>

namespace {

// Broadcast by the shell to every top-level window when its notification
// area has been recreated, with every icon gone. Registered during static
// initialisation: a function's own static would need a guarded, thread-safe
// first use, whose run-time support the program leaves out.
const UINT kTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");

bool IsTaskbarCreated(UINT message)
{
    // 0 when it could not be registered: WM_NULL is not it.
    return kTaskbarCreated != 0 && message == kTaskbarCreated;
}

HWND MainWindow()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
}

// Run elevated ("Run as administrator"), the window would not hear the
// shell's broadcast from the user's ordinary level, and the icon would stay
// away after the shell restarts. Only this message is let through. Looked up
// at run time: systems before Windows 7 have no such function.
void LetTaskbarCreatedThrough(HWND window)
{
    using FilterFunction = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW, which the headers give only from Windows 7 on
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto filter = reinterpret_cast<FilterFunction>(
        reinterpret_cast<void*>(user32 ? GetProcAddress(user32, "ChangeWindowMessageFilterEx") : nullptr));
    if (filter && kTaskbarCreated != 0) filter(window, kTaskbarCreated, kAllow, nullptr);
}

// Set by the system once the services that session notifications need
// have started.
constexpr char kTermSrvReadyEvent[] = "Global\\TermSrvReadyEvent";

// On a thread of the system's pool: a post, which the window takes in turn.
VOID CALLBACK PostSessionServicesReady(PVOID window, BOOLEAN)
{
    PostMessageA(static_cast<HWND>(window), WM_SESSION_READY, 0, 0);
}

// To the window the application names as its main window, where the hook
// posts too: during the run this one, and none once it is destroyed.
void PostToMainWindow(UINT message)
{
    PostMessageA(MainWindow(), message, 0, 0);
}

// Each refresh trigger also installs the keyboard hook anew: Windows removes
// a low-level hook that overran LowLevelHooksTimeout without telling the
// program (as while a machine is busy after a resume), and an install that
// failed at start-up gets another chance. Costs nothing between triggers.
void RenewKeyboardHook()
{
    if (auto* app = static_cast<CTavrinApp*>(AfxGetApp())) app->RenewKeyboardHook();
}

// For the keyboard hook, which runs on a thread of its own and may look for
// the main window at any moment.
void PublishToHook(HWND mainWindow)
{
    if (auto* app = static_cast<CTavrinApp*>(AfxGetApp())) app->m_hMainWindow.store(mainWindow);
}

}  // namespace

CTavrinDlg::CTavrinDlg()
    : CDialog(IDD_MAIN, nullptr), m_hAppIcon(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_APP)))
{}

CTavrinDlg::~CTavrinDlg() = default;

BOOL CTavrinDlg::OnInitDialog()
{
    PublishToHook(MainWindow());
    RegisterSessionNotification();
    CDialog::OnInitDialog();

    // The placement the system keeps says hidden as well, for anything that
    // restores a window by its placement; positions play no part.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    placement.flags = WPF_RESTORETOMAXIMIZED;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(m_hWnd, &placement);

    // The picture for anything that lists the program's windows with icons.
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon.Get()));
    SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hAppIcon.Get()));

    // The popup must be owned by this window before the window turns
    // topmost, so that it becomes topmost too.
    m_notifier.CreatePopup(this);
    m_notifier.LoadSkin(IDB_SKIN_OFF);
    m_notifier.SetFonts();
    m_notifier.SetTextColors(0x00000000, 0x00C80000);
    RECT textArea{10, 40, m_notifier.m_skinWidth - 10, m_notifier.m_skinHeight - 25};
    m_notifier.SetTextArea(textArea);

    // Hidden before the style changes: the taskbar takes a change of a
    // window's button style only from a hidden window.
    ShowWindow(m_hWnd, SW_HIDE);
    // No taskbar button and no task-switcher entry.
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    // Without activation: the window the user is typing into keeps the
    // keyboard.
    SetWindowPos(m_hWnd, wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Once more, so the set-up ends hidden whatever the two changes did.
    ShowWindow(m_hWnd, SW_HIDE);

    LetTaskbarCreatedThrough(m_hWnd);

    PostToMainWindow(WM_WEBCAM_REFRESH);
    // FALSE: the dialog manager would otherwise focus the first button, and
    // focusing a control activates its window, taking the keyboard from
    // whatever the user was typing into.
    return FALSE;
}

LRESULT CTavrinDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only this window acts on it: the icon's callback window and the popup
    // hear the same broadcast.
    if (IsTaskbarCreated(message)) OnTaskbarCreated();
    switch (message) {
    case WM_DESTROY: OnDestroyWindow(); break;
    case WM_CLOSE: PostQuitMessage(0); break;
    case WM_POWERBROADCAST: OnPowerBroadcast(wParam); break;
    case WM_WTSSESSION_CHANGE: OnSessionChange(wParam); break;
    case WM_CAMERA_KEY:
        // The tray is brought up to date by the same refresh as after any
        // other event, which asks the firmware again for itself.
        OnCameraKey(*this);
        PostToMainWindow(WM_WEBCAM_REFRESH);
        break;
    case WM_WEBCAM_REFRESH: OnWebcamRefresh(*this); break;
    case WM_TIMER:
        if (wParam == IDT_TRAY_ADD_RETRY) OnTrayAddRetryTimer(*this);
        break;
    case WM_SESSION_READY: OnSessionServicesReady(); break;
    }
    // The handling above only adds to the dialog's own, which still runs.
    return CDialog::WindowProc(message, wParam, lParam);
}

bool CTavrinDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_QUERYDRAGICON: result = reinterpret_cast<LRESULT>(OnQueryDragIcon()); return true;
    case WM_HELP: result = OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam)); return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            OnOkOrCancel();
            result = 0;
            return true;
        }
        break;
    case WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
        result = 0;
        return true;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

// Something may minimise the window (another program can), and a minimised
// window whose class has no icon, as the dialog class has none, paints its
// own picture.
void CTavrinDlg::OnPaint()
{
    if (!IsIconic(m_hWnd)) {
        Default(WM_PAINT, 0, 0);
        return;
    }
    CPaintDC dc(m_hWnd);
    SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc.m_hDC, x, y, m_hAppIcon.Get());
}

// Asked by the system when a minimised window of a class without an icon is
// dragged.
HCURSOR CTavrinDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hAppIcon.Get());
}

// F1 ends here: no help ships.
BOOL CTavrinDlg::OnHelpInfo(HELPINFO*)
{
    return FALSE;
}

void CTavrinDlg::OnOkOrCancel()
{
    // Enter, Escape, the buttons and the Cancel that the default dialog
    // handling issues on WM_CLOSE must not end the dialog.
}

// The modal loop shows a dialog that is not visible once, and any program
// may try too: only the showing is taken out, the rest of the change stands.
void CTavrinDlg::OnWindowPosChanging(WINDOWPOS* pos)
{
    Default(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(pos));
    if (m_bAllowShow || !(pos->flags & SWP_SHOWWINDOW)) return;
    // A show activates too unless told not to, and a hidden window that is
    // active holds the keyboard that the user's own window should have.
    pos->flags = (pos->flags & ~SWP_SHOWWINDOW) | SWP_NOACTIVATE;
}

void CTavrinDlg::OnTaskbarCreated()
{
    // The record would only send modify requests for an icon the new shell
    // does not know; without it the next refresh adds the icon anew. The
    // new shell's answer to the delete does not matter.
    m_trayIcon.RemoveIcon(CAppTrayIcon::kIconId);
    RenewKeyboardHook();
    PostToMainWindow(WM_WEBCAM_REFRESH);
}

void CTavrinDlg::RegisterSessionNotification()
{
    if (WTSRegisterSessionNotification(MainWindow(), NOTIFY_FOR_THIS_SESSION)) return;
    // Documented: called before the services it needs have started, as a
    // start from the Run key at an early logon can be, it fails with
    // RPC_S_INVALID_BINDING, and works once the system sets the event. Only
    // then is the event waited for, by the system's thread pool (no
    // polling, no wake-up of the program's own), to register once more.
    // Without the event (a system that has none) or the wait, unlock and
    // console connection bring no refresh in this run, as after any other
    // refusal; resume, a shell restart and the key still do.
    if (GetLastError() != RPC_S_INVALID_BINDING) return;
    m_hTermSrvReady.Attach(OpenEventA(SYNCHRONIZE, FALSE, kTermSrvReadyEvent));
    HANDLE wait = nullptr;
    if (m_hTermSrvReady.IsEmpty() ||
        !RegisterWaitForSingleObject(&wait, m_hTermSrvReady.Get(), &PostSessionServicesReady, m_hWnd, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        m_hTermSrvReady.Reset();
        return;
    }
    m_hTermSrvWait.Attach(wait);
}

void CTavrinDlg::OnSessionServicesReady()
{
    // Once: a second refusal stays one.
    if (m_hTermSrvWait.IsEmpty()) return;
    m_hTermSrvWait.Reset();
    m_hTermSrvReady.Reset();
    WTSRegisterSessionNotification(MainWindow(), NOTIFY_FOR_THIS_SESSION);
}

void CTavrinDlg::OnDestroyWindow()
{
    m_trayIcon.RemoveIcon(CAppTrayIcon::kIconId);
    // A shared resource icon outlives this: the system refuses to destroy it.
    m_hTrayIcon.Reset();
    // No post from the wait to a window that is going.
    m_hTermSrvWait.Reset();
    m_hTermSrvReady.Reset();
    WTSUnRegisterSessionNotification(MainWindow());
    PublishToHook(nullptr);
}

// Resume and a returning session may have changed the camera behind our back.
void CTavrinDlg::OnPowerBroadcast(WPARAM event)
{
    if (event != PBT_APMRESUMESUSPEND && event != PBT_APMRESUMESTANDBY) return;
    RenewKeyboardHook();
    PostToMainWindow(WM_WEBCAM_REFRESH);
}

void CTavrinDlg::OnSessionChange(WPARAM event)
{
    if (event != WTS_CONSOLE_CONNECT && event != WTS_SESSION_UNLOCK) return;
    RenewKeyboardHook();
    PostToMainWindow(WM_WEBCAM_REFRESH);
}
