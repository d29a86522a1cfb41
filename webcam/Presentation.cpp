/*
 * Picks one of three constant rows and returns a copy; succeeded is tested before cameraOn, so a
 * failed read never shows as off.
 */
#include "webcam/Presentation.h"

#include "app/Resource.h"

namespace {
// The rule, one row per state.
constexpr Presentation kNotRead{};
constexpr Presentation kOn{true, IDI_WEBCAM_ON, "WEBCAM ON", IDB_SKIN_ON, "Camera on"};
constexpr Presentation kOff{true, IDI_WEBCAM_OFF, "WEBCAM OFF", IDB_SKIN_OFF, "Camera off"};
}  // namespace

Presentation PresentationFor(const WebcamState& state)
{
    if (!state.succeeded) return kNotRead;
    return state.cameraOn ? kOn : kOff;
}
