#pragma once
#include "winlib/Wnd.h"

// A dialog made from a template in the program's resources and run modally
// in a message loop of its own.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Creates the dialog, runs its modal loop and destroys it. Returns the
    // value given to EndDialog, or -1 when the dialog could not be created or
    // the loop ended on a quit message (which is then posted again).
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();

    void EndDialog(int result);

protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    virtual void OnOK();
    virtual void OnCancel();
    virtual BOOL PreTranslateMessage(MSG* msg);

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR RunModalLoop();

    UINT m_templateId;
    CWnd* m_parent;
    bool m_modalRunning = false;
    INT_PTR m_modalResult = -1;
};
