#pragma once
// What a running process holds, read from outside: memory, kernel handles,
// GDI objects and windows. Under Wine GetProcessHandleCount and
// GetGuiResources answer 0 and GetProcessMemoryInfo gives no private usage,
// so each figure is read here the way that works on both: see the .cpp.
#include <windows.h>

#include <cstddef>
#include <string>

namespace rig {

struct ProcessResources {
    // What Windows calls private bytes (the process counters' page-file
    // usage); Wine gives there the resident anonymous pages, which include
    // the pages of loaded libraries that were written to.
    std::size_t privateBytes = 0;
    std::size_t committedPrivate = 0;  // committed pages of private regions
    std::size_t workingSet = 0;        // resident memory
    int handles = -1;                  // kernel handles; -1: could not be read
    int gdiObjects = -1;               // GDI objects in use; -1: could not be read
    int windows = 0;                   // windows of all kinds, children included
    // Read from a 32-bit process on 64-bit Wine, which here runs under qemu's
    // emulation: the resident figures then hold the emulator's own code
    // cache, and handles and GDI objects are not read (see the .cpp).
    bool emulated = false;

    std::string Describe() const;
};

// Reads the figures of a process of the same word size as the caller.
ProcessResources ResourcesOf(HANDLE process, DWORD pid);

}  // namespace rig
