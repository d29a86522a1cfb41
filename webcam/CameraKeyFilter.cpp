/*
 * Accepts an event only when all three values match exactly: flags 0x21, extended with Alt held,
 * fail although bit 0 is set.
 */
#include "webcam/CameraKeyFilter.h"

namespace {
constexpr std::uint32_t kKeyDown = 0x0100;  // WM_KEYDOWN
constexpr std::uint32_t kCameraScanCode = 3;
constexpr std::uint32_t kExtendedOnly = 1;  // LLKHF_EXTENDED and nothing else
}  // namespace

bool IsCameraKeyEvent(std::uint32_t message, std::uint32_t scanCode, std::uint32_t flags)
{
    return message == kKeyDown && scanCode == kCameraScanCode && flags == kExtendedOnly;
}
