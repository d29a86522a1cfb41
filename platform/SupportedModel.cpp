#include "platform/SupportedModel.h"

#include "platform/BaseboardInfo.h"
#include "platform/BaseboardParser.h"
#include "winlib/String.h"

const std::array<SupportedModelRow, 10> kSupportedModels = {{
    {"MORVANE TEKNIKA", "QUANDEL Travel K2210"},
    {"MORVANE TEKNIKA", "QB4R"},
    {"MORVANE TEKNIKA", "QUANDEL Travel R7730"},
    {"MORVANE TEKNIKA", "HL6W"},
    {"MORVANE TEKNIKA", "QUANDEL Travel K2250"},
    {"MORVANE TEKNIKA", "QB4RX"},
    {"MORVANE TEKNIKA", "QUANDEL Travel N6640"},
    {"MORVANE TEKNIKA", "JT8C"},
    {"MORVANE TEKNIKA", "QUANDEL Travel P4420"},
    {"MORVANE TEKNIKA", "WV3N"},
}};

bool IsSupportedBaseboard(const RawSmbiosTable& table)
{
    // Whether a record was found does not matter: without one the info
    // stays empty and fails the string-number test below.
    BaseboardInfo info;
    ParseBaseboard(table, info);
    if (info.manufacturer == 0 || info.product == 0) {
        return false;
    }

    // A number that resolved to nothing compares as the empty string,
    // which no row holds; so does a copy that found no memory.
    const CString manufacturer(info.manufacturerString);
    const CString product(info.productString);

    for (const SupportedModelRow& row : kSupportedModels) {
        if (manufacturer == row.manufacturer && product == row.product) {
            return true;
        }
    }
    return false;
}
