#pragma once
#include <windows.h>

// A window object bound to one window handle. The class's window procedure
// (or, for dialogs, a subclass installed at WM_INITDIALOG) finds the object
// and calls its virtual WindowProc, which first offers the message to the
// class's own handlers (OnWndMsg) and then to the default processing.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Creates the window; lpParam is handed on untouched in CREATESTRUCT.
    // FALSE, with no window left, when it could not be created or bound to
    // this object (a null className included).
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menu, LPVOID lpParam = nullptr);
    BOOL DestroyWindow();

    // Insert-after value for SetWindowPos that makes a window topmost.
    static const HWND wndTopMost;

    HWND m_hWnd = nullptr;

    // The one window procedure of every class registered by this library.
    static LRESULT CALLBACK StaticWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The class's message handlers. Returns true and sets result when the
    // message was handled; false sends it on to Default.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The processing the window would get without this object.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

    // Routes a window that already exists (a dialog) through this object.
    // False, with nothing changed, when the window cannot be bound to it.
    bool SubclassWindow(HWND hWnd);

private:
    static CWnd* FromHandle(HWND hWnd);
    bool Bind(HWND hWnd);
    void Unbind();

    WNDPROC m_superProc = nullptr;
    friend class CDialog;
};

// Registers (or finds) a private window class whose windows are routed to
// their CWnd objects. The name is derived from the parameters, so equal
// parameters share one class. Null when the class could not be registered.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

// RegisterClassA that counts an already registered class as success.
BOOL AfxRegisterClass(WNDCLASSA* wndClass);
