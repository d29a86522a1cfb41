// What a program leaves on the machine, read back for before-and-after
// comparisons and checks: registry keys and values of HKLM (either view),
// files and folders, and the running processes with their parents and
// program files. Used by the installer's test.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace rig {

// Case-insensitive comparison and lower case in the system's own rules, as
// the file system and the registry compare names.
bool SameText(const std::string& a, const std::string& b);
std::string Lower(std::string text);

// A REG_SZ value of an HKLM key in the given view (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY), or nullopt.
std::optional<std::string> ReadString(const char* path, const char* name, REGSAM view);
bool KeyExists(const char* path, REGSAM view);
// The values of a key of HKLM, or nullopt when it is missing; subkeys
// count as values named "<subkey>\".
std::optional<std::map<std::string, std::string>> KeyContents(const char* path, REGSAM view);
// Every key and value below a key, one line each, levels deep (-1: all).
void WalkKeys(HKEY root, const std::string& path, REGSAM view, int levels, std::set<std::string>& lines);

// The names in a folder, folders with a trailing backslash; nullopt when
// the folder does not exist.
std::optional<std::set<std::string>> FolderEntries(const std::string& folder);
// Every path below a folder, in lower case.
void WalkFiles(const std::string& folder, std::set<std::string>& paths);

struct ProcessEntry {
    DWORD pid;
    DWORD parent;
    std::string name;
};
std::vector<ProcessEntry> Processes();
DWORD ParentOf(DWORD pid);
// The program file a process was started from, or "".
std::string ImagePath(DWORD pid);

}  // namespace rig
