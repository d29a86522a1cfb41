#pragma once
#include <cstddef>

// Tells whether a byte is the first of a double-byte character in the
// system's ANSI code page.
using LeadBytePredicate = bool (*)(unsigned char);

// The command tail inside a full command line, as the system hands it over
// in one string: past the program's name, which ends at the first character
// of code 0x20 or below outside double quotes (each quote toggles; a
// double-byte character counts as one), and past every following character
// from 0x01 to 0x20. Trailing blanks stay part of the tail. Returns a pointer
// into commandLine, at its terminating zero when there is no tail.
const char* FindCommandTail(const char* commandLine, LeadBytePredicate isLeadByte);

// The one option: the lowered tail is exactly "-q", byte for byte.
bool IsQuitRequest(const char* loweredTail);
