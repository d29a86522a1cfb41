#pragma once
// What the user sees and does on the simulated notebook's desktop: the
// taskbar's notification area, screen pixels, and keys pressed on the
// hardware keyboard.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rig {

// One icon of the notification area as the taskbar shows it: its tooltip
// text and its cell in screen coordinates.
struct TrayIconView {
    std::string tooltip;
    RECT cell{};
};

// The icons the taskbar shows now. Wine's taskbar keeps one tooltip window
// per shown icon; tools with an empty rectangle are not shown.
std::vector<TrayIconView> ShownTrayIcons();

// A block of screen pixels, 0x00RRGGBB, row by row from the top.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
Pixels CaptureScreen(const RECT& area);
// The screen where a window is.
Pixels CaptureWindow(HWND window);
// The same, taken again for up to ms until it shows the expected picture:
// the screen may show a window's last move a moment longer than its
// rectangle says (seen as a picture one pixel off).
Pixels CaptureWindowShowing(HWND window, const Pixels& expected, DWORD ms = 1500);
// Mean absolute difference per channel, 0..255.
double MeanDifference(const Pixels& a, const Pixels& b);
bool SaveBmp(const Pixels& pixels, const std::string& path);

// The picture the taskbar draws for an icon resource of the program at
// 16 x 16 on the given background colour.
Pixels RenderProgramIcon(int resourceId, int size, std::uint32_t background);

// The notification area shows exactly one icon, with this tooltip; with
// nullptr, no icon at all.
bool TrayShows(const char* tooltip);
// What it shows, for failure messages: "[WEBCAM ON]", or "no icon".
std::string TrayDescription();

// The first icon of the notification area in a 1280 x 1024 desktop.
extern const RECT kFirstTrayIcon;  // x 1262-1277, y 1006-1021

// Keyboard events as the hardware delivers them (not marked injected).
void HardwareKey(WORD vk, WORD scan, DWORD flags);
// The same event through SendInput, which marks it injected.
void InjectedKey(WORD vk, WORD scan, DWORD flags);

// The camera key: the firmware flips the camera, then the key goes down and
// up as on the real machine. With delayMs, the firmware answers that slowly.
// False, and no key, when the firmware's new state could not be written.
[[nodiscard]] bool PressCameraKey(const char* newState, DWORD delayMs = 0);

// The simulated firmware's camera state ("on", "off", or a fault mode),
// answered only after delayMs when that is not 0 (a slow firmware); false
// when it could not be written.
[[nodiscard]] bool SetCameraState(const char* state, DWORD delayMs = 0);
// Puts the bridge library beside the program, takes it away, or puts the
// variant without its export there; false when that could not be done
// within a few seconds. A running copy holds the library only for each
// query, and while it does the file can be neither deleted nor replaced
// (as on Windows): these wait that moment out.
[[nodiscard]] bool InstallBridge();
[[nodiscard]] bool InstallBridgeWithoutExport();
[[nodiscard]] bool RemoveBridge();

}  // namespace rig

namespace rig {
// What the bridge library's log says about one process.
struct BridgeLog {
    int attaches = 0;    // library loaded (any variant)
    int planted = 0;     // of which the planted variant
    int detaches = 0;    // library released
    int calls = 0;       // RunAcpiCommand called with what it expects
    int rejected = 0;    // RunAcpiCommand called with anything else
    int answeredOn = 0;  // calls answered "on" and "off"
    int answeredOff = 0;
};
BridgeLog ReadBridgeLog(DWORD pid);

// The same counts for a log that grows long: each look reads only what was
// appended since the previous one.
class BridgeLogFollower {
public:
    explicit BridgeLogFollower(DWORD pid) : m_pid(pid) {}
    const BridgeLog& Update();

private:
    DWORD m_pid;
    LONGLONG m_offset = 0;
    std::string m_partial;  // a line still being written
    BridgeLog m_log;
};
void ClearBridgeLog();
}  // namespace rig

namespace rig {
// A bitmap resource of the program, as pixels.
Pixels ProgramBitmap(int resourceId);
// Mouse events at a screen position (SendInput; the popup does not care).
void ClickAt(int x, int y);
}  // namespace rig
