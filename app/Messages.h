#pragma once
// Private window messages. All but WM_TRAY_CALLBACK are posted, never sent,
// with wParam 0 and lParam 0; the shell delivers WM_TRAY_CALLBACK with
// parameters of its own.

#define WM_TRAY_CALLBACK (0x0400 + 1)        // shell -> tray callback window
#define WM_NOTIFIER_CLICK (0x0400 + 123)     // popup -> its owner, on a click
#define WM_NOTIFIER_ANNOUNCE (0x0400 + 124)  // popup -> itself, after its first placement
#define WM_CAMERA_KEY (0x0400 + 901)         // keyboard hook -> main window
#define WM_WEBCAM_REFRESH (0x0400 + 902)     // main window -> itself
#define WM_SESSION_READY (0x0400 + 903)      // the wait for terminal services -> main window
