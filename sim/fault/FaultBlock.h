#pragma once
// What the launcher (FaultLaunch.cpp) and the library it puts into the
// program (FaultInjector.cpp) share: one block of named memory per started
// process, written by the library as the program calls and read by the
// launcher once the process has ended, however it ended (a crash or a
// forced end leaves no chance to write a file from inside).
#include <windows.h>

#include <cstdio>

namespace fault {

// The block's name, for the process with this id.
inline void BlockName(DWORD pid, char (&name)[64])
{
    std::snprintf(name, sizeof name, "Local\\TavrinFault-%lu", pid);
}

constexpr int kMaxSlots = 400;
constexpr int kMaxRules = 8;
constexpr int kNameSize = 60;

// One import or function found at run time.
struct Slot {
    char name[kNameSize];  // "USER32.dll!SetPropA"; a run-time one: "*!CoInitializeEx"
    LONG calls;            // every call the program made through it
    LONG failed;           // of which failed on purpose
    LONG firstFailed;      // the number of the first call failed, 0 when none
    LONG failable;         // 1 when it has a documented failure to give
};

struct Block {
    // Written by the launcher before the program runs: the failure rules, as
    // given on its command line (FaultLaunch.cpp says the form).
    char rules[1024];
    // 1 when the launcher could not write into the process (a 32-bit
    // program under qemu: the emulator's memory is not where the system
    // looks) and the library came in through a hook on the program's main
    // thread instead, at the thread's first window: every call before that
    // went uncounted and could not fail.
    LONG late;
    // Written by the library.
    LONG attached;  // 1 once the library has patched the program
    LONG slotCount;
    LONG unknownRule;  // 1 when a rule names a function that has no failure to give
    Slot slots[kMaxSlots];
};

}  // namespace fault
