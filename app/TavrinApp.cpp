#include "app/TavrinApp.h"

#include "app/CommandTail.h"
#include "app/TavrinDlg.h"
#include "platform/SupportedModel.h"
#include "webcam/CameraKeyHook.h"
#include "webcam/KeyboardHookThread.h"

#include "winlib/KernelHandle.h"
#include "winlib/String.h"

#include <mbstring.h>

namespace {
// Window class by which a second start finds the running copy.
constexpr char kMainWindowClass[] = "Tavrin";
// Held by the running copy for its whole run; one per logon session.
constexpr char kInstanceMutex[] = "Local\\Tavrin.SingleInstance";
constexpr UINT kHelpCommand = 0xE146;
}  // namespace

// The message map: the standard help command, which nothing in the
// program issues, goes to the base class's help handler. Answered as
// handled, so one sent from outside ends here: no help ships.
bool CTavrinApp::OnCmdMsg(UINT id)
{
    if (id != kHelpCommand) return false;
    OnHelp();
    return true;
}

void CTavrinApp::RenewKeyboardHook()
{
    if (m_pHookThread) m_pHookThread->Renew();
}

BOOL CTavrinApp::InitInstance()
{
    if (!IsSupportedModel()) return FALSE;

    // A private copy: the tail itself stays as the system gave it. An empty
    // copy has no characters to lower.
    CString tail(m_lpCmdLine);
    if (char* text = tail.GetBuffer()) _mbslwr(reinterpret_cast<unsigned char*>(text));

    // The window is the running copy's public sign: "-q", a second start and
    // the installer (before it replaces the program) all look for it.
    if (IsQuitRequest(tail)) {
        if (HWND running = FindWindowA(kMainWindowClass, nullptr)) {
            PostMessageA(running, WM_CLOSE, 0, 0);
        }
        return FALSE;
    }
    if (FindWindowA(kMainWindowClass, nullptr)) return FALSE;

    // Two copies started at the same moment both pass the look-up above,
    // before either has made its window; only one of them takes this.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kInstanceMutex);
    const bool taken = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
    CKernelHandle instance(mutex);
    if (!taken) return FALSE;

    // The main window is a system dialog in all but its class name, which
    // is what makes it findable.
    WNDCLASSA wc{};
    GetClassInfoA(m_hInstance, "#32770", &wc);
    wc.lpszClassName = kMainWindowClass;
    // Refused, the dialog of this class cannot be made: DoModal returns at
    // once and start-up ends quietly below.
    AfxRegisterClass(&wc);

    CWinApp::InitInstance();

    // The hook runs on a thread of its own, so that no key of the desktop
    // waits while this thread is inside a slow firmware call. The busy flag
    // is cleared before that thread starts: from then on only the hook
    // touches it.
    m_bHookBusy = FALSE;
    CKeyboardHookThread hookThread;
    // Null when none could be installed: the key is dead until the next
    // refresh trigger installs it again (RenewKeyboardHook).
    m_hKeyboardHook = hookThread.Start(&CameraKeyHook, m_hInstance);
    m_pHookThread = &hookThread;

    // The library's usual start step; it only names a key, and with no
    // setting ever read or written no key is made.
    SetRegistryKey("Local AppWizard-Generated Applications");

    // Whatever fails from here on, start-up ends quietly: never a window of
    // the class "Tavrin" that is visible or stays, never this copy holding
    // the lock without its window. A main window that cannot be made (or
    // bound to its object) makes DoModal return at once; the hook thread
    // ends and the lock goes with `instance`.
    {
        CTavrinDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        // Cleared by the window's destruction, but not for a window that
        // never was: never name a destroyed object.
        m_pMainWnd = nullptr;
        m_pHookThread = nullptr;
        hookThread.Stop();
    }
    return FALSE;
}
