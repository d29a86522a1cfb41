#include "sim/rig/Snapshot.h"

#include <tlhelp32.h>

#include <cstring>

namespace rig {

namespace {

// A value as text: strings as they are, numbers as "dword:N", anything
// else by its type.
std::string ValueText(DWORD type, const BYTE* data, DWORD size)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    }
    if (type == REG_DWORD && size == 4) {
        DWORD number;
        std::memcpy(&number, data, 4);
        return "dword:" + std::to_string(number);
    }
    return "type " + std::to_string(type) + ", " + std::to_string(size) + " bytes";
}

// Every value of an open key, name to text.
std::map<std::string, std::string> ValuesOf(HKEY key)
{
    std::map<std::string, std::string> values;
    for (DWORD i = 0;; ++i) {
        char name[512];
        BYTE data[4096];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        const LONG status = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_MORE_DATA) values[name] = "(more than " + std::to_string(sizeof data) + " bytes)";
        if (status != ERROR_SUCCESS) continue;
        values[name] = ValueText(type, data, dataSize);
    }
    return values;
}

std::vector<std::string> SubkeysOf(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD size = sizeof name;
        const LONG status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_SUCCESS) names.push_back(name);
    }
    return names;
}

}  // namespace

bool SameText(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

std::string Lower(std::string text)
{
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// ---- registry -------------------------------------------------------------

std::optional<std::string> ReadString(const char* path, const char* name, REGSAM view)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return {};
    char data[1024] = {};
    DWORD size = sizeof data - 1, type = 0;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return {};
    return std::string(data);
}

bool KeyExists(const char* path, REGSAM view)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The values of a key of HKLM, or nullopt when it is missing; subkeys
// count as values named "<subkey>\".
std::optional<std::map<std::string, std::string>> KeyContents(const char* path, REGSAM view)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return {};
    std::map<std::string, std::string> contents = ValuesOf(key);
    for (const std::string& sub : SubkeysOf(key)) contents[sub + "\\"] = "(key)";
    RegCloseKey(key);
    return contents;
}

// Every key and value below a key, one line each, for before-and-after
// comparisons, levels deep (-1: all). "Wow6432Node" is the other view,
// which is walked on its own (in the 32-bit view it leads back to itself).
void WalkKeys(HKEY root, const std::string& path, REGSAM view, int levels, std::set<std::string>& lines)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return;
    const std::string label = (root == HKEY_CURRENT_USER ? "HKCU" : view == KEY_WOW64_32KEY ? "HKLM32" : "HKLM64");
    lines.insert(label + "\\" + path + "\\");
    for (const auto& [name, text] : ValuesOf(key)) lines.insert(label + "\\" + path + "\\:" + name + "=" + text);
    if (levels != 0) {
        for (const std::string& sub : SubkeysOf(key)) {
            if (!SameText(sub, "Wow6432Node")) WalkKeys(root, path + "\\" + sub, view, levels - 1, lines);
        }
    }
    RegCloseKey(key);
}

// ---- files ----------------------------------------------------------------

// The names in a folder, folders with a trailing backslash; nullopt when
// the folder does not exist.
std::optional<std::set<std::string>> FolderEntries(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    std::set<std::string> names;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        names.insert(name + ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\" : ""));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Every path below a folder, in lower case. Folders that lead out of the
// drive (Wine links the user's Documents, Desktop and the like to the Unix
// home folder) are listed but not entered.
void WalkFiles(const std::string& folder, std::set<std::string>& paths)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> inside;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        const DWORD attributes = found.dwFileAttributes;
        paths.insert(Lower(path) + ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\" : ""));
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            inside.push_back(path);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& path : inside) WalkFiles(path, paths);
}

std::vector<ProcessEntry> Processes()
{
    std::vector<ProcessEntry> all;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return all;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        all.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    }
    CloseHandle(snapshot);
    return all;
}

DWORD ParentOf(DWORD pid)
{
    for (const ProcessEntry& p : Processes()) {
        if (p.pid == pid) return p.parent;
    }
    return 0;
}

// The program file a process was started from. QueryFullProcessImageNameA
// asks the system; reading the process's own module list would read its
// memory, which 32-bit Wine under emulation does not survive here.
std::string ImagePath(DWORD pid)
{
    using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
    const auto query = reinterpret_cast<QueryImageName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA")));
    HANDLE process = OpenProcess(0x1000, FALSE, pid);  // PROCESS_QUERY_LIMITED_INFORMATION
    char path[MAX_PATH] = {};
    DWORD size = sizeof path;
    const bool known = query && process && query(process, 0, path, &size);
    if (process) CloseHandle(process);
    return known ? path : "";
}

}  // namespace rig
