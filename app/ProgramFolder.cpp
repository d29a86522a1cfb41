/*
 * Scans forward, remembering the latest backslash, because a trail byte can only be told from its
 * lead byte.
 */
#include "app/ProgramFolder.h"

std::size_t ProgramFolderLength(const char* path, std::size_t length, LeadBytePredicate isLeadByte)
{
    std::size_t folder = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(path[i]);
        if (byte == '\\') {
            // For "C:\app\Tavrin.exe" this becomes 3, then 7.
            folder = i + 1;
        } else if (isLeadByte(byte) && i + 1 < length) {
            ++i;
        }
    }
    return folder;
}
