#pragma once
// An ordinary window of the driver's own that holds the foreground and the
// keyboard focus, as the program a user is typing into would: it records the
// keys it receives and every sign of losing the focus.
#include <windows.h>

#include <string>
#include <vector>

namespace rig {

class FocusWindow {
public:
    // Made, brought to the foreground and focused; the set-up's own messages
    // are handled and forgotten.
    FocusWindow();
    ~FocusWindow();
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    HWND Handle() const { return m_wnd; }
    // Foreground window with the keyboard focus, as this thread sees it.
    bool HoldsFocus() const;

    // Handles messages for ms, or until done() holds; each message is taken
    // as soon as it arrives, so the arrival times below are the delivery's.
    template <class Done> void Pump(DWORD ms, Done done)
    {
        DWORD start = GetTickCount();
        while (!done() && GetTickCount() - start < ms) {
            TakeQueued();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        TakeQueued();
    }
    // Handles what is in the queue now.
    static void TakeQueued();

    // Types letters (capitals A-Z) on the hardware keyboard and returns the
    // characters that arrived here within ms, lower case as typed.
    std::string TypeAndCollect(const char* letters, DWORD ms);

    // lParam of each WM_KEYDOWN received.
    std::vector<LPARAM> keyDowns;
    // Characters typed into the window, with the moment each arrived.
    struct Typed {
        char ch;
        double ms;
    };
    std::vector<Typed> chars;
    // Each message that told the window it lost the keyboard or the
    // foreground: WM_KILLFOCUS, WM_ACTIVATE with WA_INACTIVE, WM_NCACTIVATE
    // with FALSE, WM_ACTIVATEAPP with FALSE.
    std::vector<UINT> focusLosses;

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp);
    HWND m_wnd = nullptr;
};

// Types the letter keys of text (capital letters A-Z) on the hardware
// keyboard, down and up each.
void TypeHardwareLetters(const char* text);

}  // namespace rig
