#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/RawSmbiosTable.h"

// A table whose buffer is exactly as long as its bytes, so that under
// AddressSanitizer a read one byte past the end is caught.
inline RawSmbiosTable TableOf(const std::vector<std::uint8_t>& bytes)
{
    RawSmbiosTable table;
    table.length = static_cast<std::uint32_t>(bytes.size());
    table.data.reset(new std::uint8_t[bytes.size()]);
    if (!bytes.empty()) {
        std::memcpy(table.data.get(), bytes.data(), bytes.size());
    }
    return table;
}
