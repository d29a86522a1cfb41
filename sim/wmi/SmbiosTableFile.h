#pragma once

#include <cstdint>
#include <vector>

// What the simulated firmware reports through MSSMBios_RawSMBiosTables.
struct SmbiosTable {
    uint8_t majorVersion = 3;
    uint8_t minorVersion = 4;
    std::vector<uint8_t> data;
};

// The simulated notebook's SMBIOS table lives in a file of the Wine prefix so
// that a test can change the machine between two starts of the program:
//
//   file      = the SMBIOS structure table, byte for byte, nothing in front
//   path      = %TAVRIN_SIM_SMBIOS% if set and not empty,
//               else C:\tavrin-sim\smbios.bin
//   versions  = %TAVRIN_SIM_SMBIOS_VERSION% as "major.minor" (0..255 each)
//               if set and well-formed, else 3.4
class SmbiosTableFile {
public:
    enum class Status {
        Loaded,     // table filled
        Missing,    // no file (or no folder): the machine has no table
        Unreadable  // exists but cannot be read, or is implausibly large
    };

    static Status Load(SmbiosTable& table);
};
