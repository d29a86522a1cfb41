#pragma once
#include "winlib/WinApp.h"

// The application object: decides whether this copy runs at all and, if it
// does, owns the whole run.
class CTavrinApp : public CWinApp {
public:
    CTavrinApp() = default;

    BOOL InitInstance() override;

    bool OnCmdMsg(UINT id) override;

    HHOOK m_hKeyboardHook = nullptr;
    BOOL m_bHookBusy = FALSE;   // set by the keyboard hook around its post
};
