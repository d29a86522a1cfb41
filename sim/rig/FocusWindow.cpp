/*
 * Keeps a focused window and records what reaches it. Messages come out of the thread's queue in
 * TakeQueued, go through Proc and end in the public vectors, which Pump's conditions and the tests
 * read. Nothing is recorded unless the owning thread pumps.
 */
#include "sim/rig/FocusWindow.h"

#include "sim/rig/Desktop.h"
#include "sim/rig/PopupTrack.h"

namespace rig {

namespace {
constexpr char kClass[] = "TavrinRigFocus";
constexpr DWORD kSetUpMs = 8000;
}  // namespace

FocusWindow::FocusWindow()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &FocusWindow::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    // For a second window this fails because the class is still registered, and the existing class
    // serves it too.
    RegisterClassA(&wc);
    m_wnd = CreateWindowExA(0, kClass, "focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                            wc.hInstance, this);
    SetForegroundWindow(m_wnd);
    SetFocus(m_wnd);
    Pump(kSetUpMs, [&] { return HoldsFocus(); });
    keyDowns.clear();
    chars.clear();
    focusLosses.clear();
}

FocusWindow::~FocusWindow()
{
    DestroyWindow(m_wnd);
    // Messages still queued for this thread are used up here, so that a later window's pumping
    // does not meet them.
    TakeQueued();
}

bool FocusWindow::HoldsFocus() const
{
    return GetForegroundWindow() == m_wnd && GetFocus() == m_wnd;
}

void FocusWindow::TakeQueued()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // This posts the WM_CHAR for a key press to the queue, where a later turn of the loop
        // takes it.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT CALLBACK FocusWindow::Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // The object's address arrives with WM_NCCREATE. Messages sent before that, such as
    // WM_GETMINMAXINFO, find a null self and get only the default handling.
    if (m == WM_NCCREATE) {
        SetWindowLongPtrA(w, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
    }
    auto* self = reinterpret_cast<FocusWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (self) {
        switch (m) {
        case WM_KEYDOWN: self->keyDowns.push_back(lp); break;
        case WM_CHAR: self->chars.push_back({static_cast<char>(wp), NowMs()}); break;
        case WM_KILLFOCUS: self->focusLosses.push_back(m); break;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) self->focusLosses.push_back(m);
            break;
        case WM_NCACTIVATE:
        case WM_ACTIVATEAPP:
            if (!wp) self->focusLosses.push_back(m);
            break;
        }
    }
    return DefWindowProcA(w, m, wp, lp);
}

std::string FocusWindow::TypeAndCollect(const char* letters, DWORD ms)
{
    // Characters already recorded are left out: with 2 there and "ABC" typed, the wait ends at 5.
    // After a timeout the result is simply shorter.
    const size_t before = chars.size();
    const size_t count = std::string(letters).size();
    TypeHardwareLetters(letters);
    Pump(ms, [&] { return chars.size() >= before + count; });
    std::string typed;
    for (size_t i = before; i < chars.size(); ++i) typed += chars[i].ch;
    return typed;
}

void TypeHardwareLetters(const char* text)
{
    for (const char* c = text; *c; ++c) {
        // For A-Z the virtual key equals the character code ('A' is 0x41). A small 'a', 0x61,
        // would press numeric keypad 1.
        const WORD vk = static_cast<WORD>(*c);
        const WORD scan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
        HardwareKey(vk, scan, 0);
        HardwareKey(vk, scan, KEYEVENTF_KEYUP);
    }
}

}  // namespace rig
