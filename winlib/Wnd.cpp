#include "winlib/Wnd.h"
#include "winlib/WinApp.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {
const char kObjectProp[] = "TavrinWndObject";

// The object whose window this thread is creating, in a system thread-local
// slot: the compiler's thread_local would link an emulation layer and a
// threads library into the program. The slot is taken on first use.
LONG g_creatingSlot = static_cast<LONG>(TLS_OUT_OF_INDEXES);

DWORD CreatingSlot()
{
    DWORD slot = static_cast<DWORD>(InterlockedCompareExchange(&g_creatingSlot, 0, 0));
    if (slot != TLS_OUT_OF_INDEXES) return slot;
    const DWORD mine = TlsAlloc();
    if (mine == TLS_OUT_OF_INDEXES) return mine;
    slot = static_cast<DWORD>(
        InterlockedCompareExchange(&g_creatingSlot, static_cast<LONG>(mine), static_cast<LONG>(TLS_OUT_OF_INDEXES)));
    if (slot == TLS_OUT_OF_INDEXES) return mine;
    TlsFree(mine);  // another thread took one first
    return slot;
}

CWnd* Creating()
{
    const DWORD slot = CreatingSlot();
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<CWnd*>(TlsGetValue(slot));
}

bool SetCreating(CWnd* wnd)
{
    const DWORD slot = CreatingSlot();
    return slot != TLS_OUT_OF_INDEXES && TlsSetValue(slot, wnd);
}

// One class name handed out by AfxRegisterWndClass. Names live as long as
// the process, since windows keep referring to them: the records are never
// freed, and each new one goes to the front of the chain.
struct RegisteredClassName {
    RegisteredClassName* next;
    char name[96];
};
RegisteredClassName* g_classNames = nullptr;

const char* KeepClassName(const char (&name)[sizeof RegisteredClassName::name])
{
    for (const RegisteredClassName* entry = g_classNames; entry; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0) return entry->name;
    }
    auto* entry = new (std::nothrow) RegisteredClassName;
    if (!entry) return nullptr;
    std::memcpy(entry->name, name, sizeof entry->name);
    entry->next = g_classNames;
    g_classNames = entry;
    return entry->name;
}
}  // namespace

const HWND CWnd::wndTopMost = HWND_TOPMOST;

CWnd::~CWnd()
{
    DestroyWindow();
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return static_cast<CWnd*>(GetPropA(hWnd, kObjectProp));
}

bool CWnd::Bind(HWND hWnd)
{
    // A full atom table or desktop heap refuses the property. Without it no
    // message would reach this object: the window would run on the default
    // processing alone (a dialog of the main window's class turns visible
    // and its modal loop never hears the close), so it is not kept at all.
    if (!SetPropA(hWnd, kObjectProp, this)) return false;
    m_hWnd = hWnd;
    return true;
}

void CWnd::Unbind()
{
    RemovePropA(m_hWnd, kObjectProp);
    if (m_superProc) {
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    }
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;  // never name a destroyed window
    }
    m_hWnd = nullptr;
}

bool CWnd::SubclassWindow(HWND hWnd)
{
    if (!Bind(hWnd)) return false;
    m_superProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc)));
    // A window's procedure is never null, so null is the refusal: the
    // window would not route through this object either.
    if (m_superProc) return true;
    RemovePropA(hWnd, kObjectProp);
    m_hWnd = nullptr;
    return false;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU menu, LPVOID lpParam)
{
    // No class: AfxRegisterWndClass could not register one.
    if (!className) return FALSE;
    // The object reaches WM_NCCREATE through this thread's pending slot, so
    // the caller's lpParam reaches the window unchanged. Without the slot
    // the window could not find its object: it is not made at all.
    CWnd* outer = Creating();
    if (!SetCreating(this)) return FALSE;
    HWND hWnd = CreateWindowExA(exStyle, className, windowName, style, x, y, cx, cy, parent, menu,
                                AfxGetInstanceHandle(), lpParam);
    SetCreating(outer);
    if (!hWnd) return FALSE;
    // Only a window bound to this object counts as created (one of a class
    // that does not route through this library would run without it).
    if (m_hWnd != hWnd) {
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    return TRUE;
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandle(hWnd);
    if (!wnd && message == WM_NCCREATE) {
        if (CWnd* creating = Creating()) {
            SetCreating(nullptr);
            // FALSE to WM_NCCREATE ends the creation: CreateWindowEx
            // fails, and no window runs without its object.
            if (!creating->Bind(hWnd)) return FALSE;
            wnd = creating;
        }
    }
    if (!wnd) return DefWindowProcA(hWnd, message, wParam, lParam);

    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) wnd->Unbind();
    return result;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, result)) return result;
    return Default(message, wParam, lParam);
}

bool CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superProc) return CallWindowProcA(m_superProc, m_hWnd, message, wParam, lParam);
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    // "Tavrin" and the five parameters in hexadecimal, each after a colon.
    char name[sizeof RegisteredClassName::name] = "Tavrin";
    static_assert(sizeof "Tavrin" + 5 * (1 + 2 * sizeof(std::uintptr_t)) <= sizeof name);
    char* end = name + std::strlen(name);
    for (std::uintptr_t part : {reinterpret_cast<std::uintptr_t>(AfxGetInstanceHandle()), std::uintptr_t{classStyle},
                                reinterpret_cast<std::uintptr_t>(cursor), reinterpret_cast<std::uintptr_t>(background),
                                reinterpret_cast<std::uintptr_t>(icon)}) {
        *end++ = ':';
        for (int shift = 8 * sizeof part - 4; shift >= 0; shift -= 4) {
            *end++ = "0123456789ABCDEF"[(part >> shift) & 0xF];
        }
    }
    *end = '\0';
    // Without memory for the name there is no class; creating a window of
    // the null class then fails.
    const char* stored = KeepClassName(name);
    if (!stored) return nullptr;

    WNDCLASSA wc{};
    if (!GetClassInfoA(AfxGetInstanceHandle(), stored, &wc)) {
        wc.style = classStyle;
        wc.lpfnWndProc = &CWnd::StaticWindowProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = stored;
        // A name without a class would be reported as one; the next call
        // with these parameters tries again.
        if (!AfxRegisterClass(&wc)) return nullptr;
    }
    return stored;
}

BOOL AfxRegisterClass(WNDCLASSA* wndClass)
{
    WNDCLASSA existing{};
    if (GetClassInfoA(wndClass->hInstance, wndClass->lpszClassName, &existing)) return TRUE;
    return RegisterClassA(wndClass) != 0;
}
