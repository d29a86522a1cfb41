#pragma once

#include <cstdint>

#include "platform/BaseboardInfo.h"
#include "platform/RawSmbiosTable.h"

// First byte of the first type-2 structure in the table, or null when the
// table holds none (or turns malformed before one is reached).
const std::uint8_t* FindBaseboardRecord(const RawSmbiosTable& table);

// Decodes the first type-2 structure into `info`. Returns false and leaves
// `info` untouched when there is none.
bool ParseBaseboard(const RawSmbiosTable& table, BaseboardInfo& info);
