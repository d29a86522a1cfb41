#pragma once
// Watching the popup from outside: its rectangle and visibility, polled
// every couple of milliseconds.
#include <windows.h>

#include <vector>

namespace rig {

constexpr int kSkinWidth = 213;
constexpr int kSkinHeight = 119;

// Milliseconds on the performance counter.
double NowMs();

struct PopupSample {
    double ms;  // since the tracking began
    bool visible;
    RECT rect;
    HWND foreground;
    bool Sized() const { return rect.right - rect.left == kSkinWidth && rect.bottom - rect.top == kSkinHeight; }
};

// Polls until the popup has been shown (at the skin's size) and hidden
// again, or ms have passed. The last sample is the hidden popup's final
// rectangle, read a moment after it hid.
std::vector<PopupSample> TrackPopup(HWND popup, DWORD ms);

}  // namespace rig
