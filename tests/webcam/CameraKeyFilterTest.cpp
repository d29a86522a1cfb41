/*
 * Checks IsCameraKeyEvent against a table of message, scan code and flags, each row with its
 * expected answer. One row is the camera key; the others depart from it in one or two inputs, so a
 * loosened comparison fails on a named row.
 */
#include "webcam/CameraKeyFilter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Same values as WM_KEYDOWN and its siblings in the Windows headers, which this file does not
// include itself.
constexpr std::uint32_t kKeyDown = 0x0100;
constexpr std::uint32_t kKeyUp = 0x0101;
constexpr std::uint32_t kSysKeyDown = 0x0104;
constexpr std::uint32_t kSysKeyUp = 0x0105;

struct KeyCase {
    const char* what;
    std::uint32_t message;
    std::uint32_t scanCode;
    // Bits as in KBDLLHOOKSTRUCT: 0x21 is extended (0x01) plus Alt held (0x20), and must be
    // refused because the extended bit has to stand alone.
    std::uint32_t flags;
    bool camera;
};

// vkCode is not an input of the predicate, so no virtual key can make an
// event count or not count.
const KeyCase kCases[] = {
    {"key-down, scan 3, extended alone", kKeyDown, 3, 0x01, true},
    {"key-up with the up bit", kKeyUp, 3, 0x81, false},
    {"key-up message with key-down flags", kKeyUp, 3, 0x01, false},
    {"WM_SYSKEYDOWN (Alt held)", kSysKeyDown, 3, 0x21, false},
    {"WM_SYSKEYDOWN with extended alone", kSysKeyDown, 3, 0x01, false},
    {"WM_SYSKEYUP", kSysKeyUp, 3, 0x81, false},
    {"plain key of scan code 3", kKeyDown, 3, 0x00, false},
    {"extended and injected", kKeyDown, 3, 0x11, false},
    {"extended and up on a key-down message", kKeyDown, 3, 0x81, false},
    {"extended with Alt bit", kKeyDown, 3, 0x21, false},
    {"extended with lower-IL-injected bit", kKeyDown, 3, 0x03, false},
    {"scan code 2", kKeyDown, 2, 0x01, false},
    {"scan code 4", kKeyDown, 4, 0x01, false},
    {"scan code 0", kKeyDown, 0, 0x01, false},
    // Whole values: a high bit must not be masked away.
    {"scan code 3 with a high bit", kKeyDown, 0x10003, 0x01, false},
    {"flags 1 with a high bit", kKeyDown, 3, 0x80000001u, false},
    {"message with a high bit", 0x10100, 3, 0x01, false},
    {"message 0", 0, 3, 0x01, false},
};

TEST(CameraKeyFilter, RecognisesOnlyTheExtendedKeyDownOfScanCode3)
{
    for (const KeyCase& c : kCases) {
        // EXPECT, not ASSERT, so one failing row does not hide those after it.
        EXPECT_EQ(IsCameraKeyEvent(c.message, c.scanCode, c.flags), c.camera) << c.what;
    }
}

}  // namespace
