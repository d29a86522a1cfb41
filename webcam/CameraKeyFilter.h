#pragma once
#include <cstdint>

// Whether a low-level keyboard event is the camera key going down: a plain
// WM_KEYDOWN (0x0100) of scan code 3 whose flags are exactly LLKHF_EXTENDED.
// The key of scan code 3 without the extended flag is a different key, and
// injected or Alt-held variants carry further flag bits, so every value is
// compared whole, without masking.
bool IsCameraKeyEvent(std::uint32_t message, std::uint32_t scanCode, std::uint32_t flags);
