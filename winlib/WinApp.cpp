/*
 * Runs the program around the application object that its constructor stores in g_app. AfxWinMain
 * fills in the instance and command line before InitInstance, so startup code can use both. Run
 * then dispatches messages until WM_QUIT, whose code the base ExitInstance returns.
 */
#include "winlib/WinApp.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName)
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // An object constructed later may have replaced this one, and its registration must stay.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    m_exitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return m_exitCode;
}

bool CWinApp::OnCmdMsg(UINT)
{
    return false;
}

void CWinApp::OnHelp() {}

void CWinApp::SetRegistryKey(LPCSTR key)
{
    m_pszRegistryKey = key;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

HINSTANCE AfxGetInstanceHandle()
{
    // Tests link the library without an application object.
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetInstanceHandle();
}

int AfxWinMain(HINSTANCE instance, LPSTR commandTail)
{
    CWinApp* app = AfxGetApp();
    if (!app) return 0;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandTail;
    // FALSE skips the loop; the base ExitInstance then returns 0 unless m_exitCode was set.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
