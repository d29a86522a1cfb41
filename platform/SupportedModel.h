#pragma once

#include <array>

#include "platform/RawSmbiosTable.h"

// One row of the built-in list of notebooks the program is made for.
struct SupportedModelRow {
    const char* manufacturer;
    const char* product;
};

// Tested in this order; the first match decides.
extern const std::array<SupportedModelRow, 10> kSupportedModels;

// True when the table's first baseboard record names a listed model,
// manufacturer and product compared byte for byte over their whole length.
bool IsSupportedBaseboard(const RawSmbiosTable& table);

// Reads this machine's SMBIOS table and answers IsSupportedBaseboard for it.
// Windows only.
bool IsSupportedModel();
