#pragma once

#include <array>
#include <cstdint>

// The decoded baseboard (type 2) structure. Every reference points into the
// table bytes it was parsed from, so a BaseboardInfo is only valid while
// that table lives. Default-constructed it is empty: all numbers 0, all
// references null.
struct BaseboardInfo {
    std::uint8_t type = 0;
    std::uint8_t length = 0;
    std::uint16_t handle = 0;
    std::uint8_t manufacturer = 0;
    std::uint8_t product = 0;
    std::uint8_t version = 0;
    std::uint8_t serialNumber = 0;
    std::uint8_t assetTag = 0;
    std::uint8_t featureFlags = 0;
    std::uint8_t locationInChassis = 0;
    std::uint16_t chassisHandle = 0;
    std::uint8_t boardType = 0;
    std::uint8_t containedObjectCount = 0;
    // Entry i points at the two little-endian bytes of contained handle i.
    std::array<const std::uint8_t*, 255> containedObjects{};
    // Zero-terminated 8-bit strings inside the structure's string set.
    const char* manufacturerString = nullptr;
    const char* productString = nullptr;
    const char* versionString = nullptr;
    const char* serialNumberString = nullptr;
    const char* assetTagString = nullptr;
    const char* locationInChassisString = nullptr;
};
