#include "winlib/Dialog.h"
#include "winlib/WinApp.h"

namespace {
// Not in every header set.
constexpr UINT kSysTimer = 0x0118;
}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    m_modalResult = result;
    m_modalRunning = false;
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            result = 0;
            return true;
        case IDCANCEL:
            OnCancel();
            result = 0;
            return true;
        }
    }
    if (message == WM_COMMAND) {
        CWinApp* app = AfxGetApp();
        if (app && app->OnCmdMsg(LOWORD(wParam))) {
            result = 0;
            return true;
        }
    }
    return false;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    // Until WM_INITDIALOG the object is unknown; from then on every message
    // reaches it through the subclass first and comes here only as the
    // default processing, which handles nothing.
    if (message != WM_INITDIALOG) return FALSE;
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (!dialog->SubclassWindow(hWnd)) {
        // WM_INITDIALOG has no answer that fails the creation; destroyed
        // here, before the dialog manager shows it, the window is never seen,
        // and DoModal, finding no window bound, returns -1 at once.
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    return dialog->OnInitDialog();
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                 (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
    if (!input || !m_hWnd) return FALSE;
    if (msg->hwnd != m_hWnd && !IsChild(m_hWnd, msg->hwnd)) return FALSE;
    return IsDialogMessageA(m_hWnd, msg);
}

INT_PTR CDialog::RunModalLoop()
{
    // A dialog that is not visible is shown once, when the loop first goes
    // idle or, earlier, on a system key or system timer message.
    bool showIdle = !(GetWindowLongA(m_hWnd, GWL_STYLE) & WS_VISIBLE);
    m_modalRunning = true;
    MSG msg;
    for (;;) {
        if (showIdle && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            ShowWindow(m_hWnd, SW_SHOWNORMAL);
            UpdateWindow(m_hWnd);
            showIdle = false;
        }
        do {
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return -1;
            }
            if (showIdle && (msg.message == WM_SYSKEYDOWN || msg.message == kSysTimer)) {
                ShowWindow(m_hWnd, SW_SHOWNORMAL);
                UpdateWindow(m_hWnd);
                showIdle = false;
            }
            if (!PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (!m_modalRunning) return m_modalResult;
        } while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(m_templateId), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    auto* tmpl = loaded ? static_cast<LPCDLGTEMPLATEA>(LockResource(loaded)) : nullptr;
    if (!tmpl) return -1;

    HWND parent = m_parent ? m_parent->GetSafeHwnd() : nullptr;
    m_modalResult = -1;
    if (!CreateDialogIndirectParamA(AfxGetInstanceHandle(), tmpl, parent, &CDialog::DialogProc,
                                    reinterpret_cast<LPARAM>(this)) ||
        !m_hWnd) {
        return -1;
    }
    INT_PTR result = RunModalLoop();
    if (m_hWnd) {
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        DestroyWindow();
    }
    return result;
}
