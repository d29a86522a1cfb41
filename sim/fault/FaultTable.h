#pragma once
// The documented way each function the program may call says "no": the
// value it returns and the last error it leaves, and, for 32-bit stdcall
// functions, how many argument bytes it removes from the stack (a call
// failed without running the function must remove them itself).
#include <windows.h>

#include <cstdint>

namespace fault {

// The last error is left as it was: the function does not set one on
// failure (an HRESULT, a C runtime function, a pointer that means "none").
constexpr DWORD kKeepError = 0xFFFFFFFFu;

struct Failure {
    const char* name;
    std::uintptr_t value;
    DWORD error;
    unsigned stackBytes;
};

// The failure of the function of this name, or null when it has none to
// give (it cannot fail, or does not return, or its "no" is an answer).
const Failure* FindFailure(const char* name);

}  // namespace fault
