#pragma once
#include <windows.h>

class CWnd;

// The application object: one global instance per program, constructed during
// static initialisation. AfxWinMain runs its InitInstance and, when that
// returns TRUE, a message loop; the exit step follows in both cases.
class CWinApp {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    // Commands that no window handled end here; true when handled.
    virtual bool OnCmdMsg(UINT id);
    // Handler of the standard help command; no help file ships.
    virtual void OnHelp();

    // Names the settings key; nothing in the program reads or writes settings.
    void SetRegistryKey(LPCSTR key);

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;  // the command tail, inside the process's command line
    CWnd* m_pMainWnd = nullptr;
    int m_exitCode = 0;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// The body of the program's entry point. commandTail points into the
// process's command line and becomes m_lpCmdLine.
int AfxWinMain(HINSTANCE instance, LPSTR commandTail);
