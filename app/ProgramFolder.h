#pragma once
#include "app/CommandTail.h"

#include <cstddef>

// The length of the folder part of a program's full path, its last
// backslash included ("C:\app\Tavrin.exe" gives 7, "C:\Tavrin.exe" 3, so
// that the root stays a root); 0 when the path has no backslash. A
// double-byte character counts as one, so a trail byte that looks like a
// backslash never ends the folder. Reads length bytes of path.
std::size_t ProgramFolderLength(const char* path, std::size_t length, LeadBytePredicate isLeadByte);
