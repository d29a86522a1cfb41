#pragma once
#include "winlib/WinApp.h"

#include <atomic>

class CKeyboardHookThread;

// The application object: decides whether this copy runs at all and, if it
// does, owns the whole run.
class CTavrinApp : public CWinApp {
public:
    CTavrinApp() = default;

    BOOL InitInstance() override;

    bool OnCmdMsg(UINT id) override;

    // Installs the keyboard hook anew: called by the main window on each
    // refresh trigger (resume, unlock, console connection, shell restart).
    // Nothing while no hook thread runs.
    void RenewKeyboardHook();

    HHOOK m_hKeyboardHook = nullptr;
    BOOL m_bHookBusy = FALSE;  // set by the keyboard hook around its post
    // The window of m_pMainWnd, for the keyboard hook, which runs on a thread
    // of its own: published by the main window once it exists and withdrawn
    // when it is destroyed. Null meanwhile.
    std::atomic<HWND> m_hMainWindow{nullptr};
    // The hook's thread, a local object of InitInstance: set while it lives.
    CKeyboardHookThread* m_pHookThread = nullptr;
};
