#pragma once
#include "webcam/WebcamState.h"

// What the user is shown for one camera state: the tray picture with its
// tooltip, and the popup skin with the words a screen reader says for it
// (the skin's title in sentence case). A state that could not be read shows
// nothing: the tray icon is removed, no popup starts and nothing is said.
struct Presentation {
    bool shown = false;             // false: remove the tray icon, start no popup
    unsigned trayIconId = 0;        // icon resource; 0 when not shown
    const char* tooltip = nullptr;  // null when not shown
    unsigned skinId = 0;            // popup skin bitmap resource; 0 when not shown
    const char* spoken = nullptr;   // the popup's words for a screen reader; null when not shown
};

Presentation PresentationFor(const WebcamState& state);
