#pragma once

#include <cstdint>
#include <memory>

// The SMBIOS structure table as the firmware hands it over: the structures
// one after another from the first byte, no entry-point header in front.
// Created empty; a failed retrieval leaves it empty, so readers decide by
// its content rather than by a result code.
struct RawSmbiosTable {
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t length = 0;
};
