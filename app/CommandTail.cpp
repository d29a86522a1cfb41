#include "app/CommandTail.h"

const char* FindCommandTail(const char* commandLine, LeadBytePredicate isLeadByte)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(commandLine);
    bool quoted = false;
    while (*p > 0x20 || (*p != 0 && quoted)) {
        if (*p == '"') quoted = !quoted;
        // A trail byte may look like a quote or a blank; it is never either.
        if (isLeadByte(*p) && p[1] != 0) ++p;
        ++p;
    }
    while (*p != 0 && *p <= 0x20) ++p;
    return reinterpret_cast<const char*>(p);
}

bool IsQuitRequest(const char* loweredTail)
{
    return loweredTail[0] == '-' && loweredTail[1] == 'q' && loweredTail[2] == '\0';
}
