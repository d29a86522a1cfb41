#include "sim/rig/ProcessResources.h"

#include "sim/rig/TavrinRig.h"

#include <psapi.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace rig {

namespace {

// The committed pages of private regions, summed over the address space.
std::size_t CommittedPrivateBytes(HANDLE process)
{
    std::size_t sum = 0;
    MEMORY_BASIC_INFORMATION region{};
    const char* at = nullptr;
    while (VirtualQueryEx(process, at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) sum += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return sum;
}

// Handles come from the system's handle list (the extended form of
// NtQuerySystemInformation), one entry per open handle of every process.
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTrace;
    USHORT objectType;
    ULONG attributes;
    ULONG reserved;
};
struct HandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};

int KernelHandles(DWORD pid)
{
    using QueryFn = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    static const QueryFn query = [] {
        QueryFn fn = nullptr;
        FARPROC found = GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
        static_assert(sizeof fn == sizeof found);
        std::memcpy(&fn, &found, sizeof fn);
        return fn;
    }();
    if (!query) return -1;
    std::vector<unsigned char> buffer(1 << 20);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                           &needed)) == kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
    int mine = 0;
    for (ULONG_PTR i = 0; i < list->count; ++i) mine += list->entries[i].processId == pid;
    return mine;
}

// GDI objects come from the process's GDI handle table, whose address the
// process environment block holds (as on Windows): an entry is in use while
// its type byte is not 0. Wine keeps one table per process and leaves the
// owner field 0; Windows shares one table and marks the owner, so entries
// of other processes are skipped. The layout (entry size, where the type
// and the handle's upper half sit) is checked on an object of our own
// before the other process's table is read.
constexpr std::size_t kPebGdiTableOffset = sizeof(void*) == 8 ? 0xF8 : 0x94;

struct GdiLayout {
    std::size_t entrySize;
    std::size_t ownerOffset, uniqueOffset, typeOffset;
};

// The address of a process's GDI handle table, from its PEB.
const unsigned char* GdiTableOf(HANDLE process)
{
    PROCESS_BASIC_INFORMATION basic{};
    ULONG got = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &got) != 0) return nullptr;
    const unsigned char* table = nullptr;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const unsigned char*>(basic.PebBaseAddress) + kPebGdiTableOffset,
                           &table, sizeof table, &read)) {
        return nullptr;
    }
    return table;
}

const GdiLayout* CheckedGdiLayout()
{
    static const GdiLayout* layout = []() -> const GdiLayout* {
        const unsigned char* table = GdiTableOf(GetCurrentProcess());
        if (!table) return nullptr;
        static const GdiLayout candidates[] = {
            {24, 8, 12, 14},  // 64-bit Windows, and Wine in both word sizes
            {16, 4, 8, 10},   // 32-bit Windows
        };
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        const auto value = reinterpret_cast<std::uintptr_t>(brush);
        const GdiLayout* found = nullptr;
        for (const GdiLayout& c : candidates) {
            const unsigned char* entry = table + (value & 0xFFFF) * c.entrySize;
            std::uint16_t unique = 0;
            std::memcpy(&unique, entry + c.uniqueOffset, sizeof unique);
            if (unique == ((value >> 16) & 0xFFFF) && entry[c.typeOffset] != 0) {
                found = &c;
                break;
            }
        }
        DeleteObject(brush);
        return found;
    }();
    return layout;
}

int GdiObjects(HANDLE process, DWORD pid)
{
    if (const DWORD counted = GetGuiResources(process, GR_GDIOBJECTS)) return static_cast<int>(counted);
    const GdiLayout* layout = CheckedGdiLayout();
    const unsigned char* table = GdiTableOf(process);
    if (!layout || !table) return -1;
    constexpr std::size_t kEntries = 0x10000;
    std::vector<unsigned char> entries(kEntries * layout->entrySize);
    // The table may be shorter than the largest possible one: then read
    // what is there, page by page.
    SIZE_T read = 0;
    std::size_t have = 0;
    if (ReadProcessMemory(process, table, entries.data(), entries.size(), &read) && read == entries.size()) {
        have = entries.size();
    }
    constexpr std::size_t kPage = 4096;
    while (have < entries.size() && ReadProcessMemory(process, table + have, entries.data() + have, kPage, &read) &&
           read == kPage) {
        have += kPage;
    }
    if (have == 0) return -1;
    int used = 0;
    for (std::size_t i = 0; i + layout->entrySize <= have; i += layout->entrySize) {
        const unsigned char* entry = &entries[i];
        std::uint16_t owner = 0;
        std::memcpy(&owner, entry + layout->ownerOffset, sizeof owner);
        if (entry[layout->typeOffset] != 0 && (owner == 0 || owner == (pid & 0xFFFF))) ++used;
    }
    return used;
}

int WindowsOf(DWORD pid)
{
    int count = 0;
    auto countTree = [&](HWND top) {
        ++count;
        EnumChildWindows(
            top,
            [](HWND, LPARAM n) CALLBACK -> BOOL {
                ++*reinterpret_cast<int*>(n);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
    };
    for (HWND w : WindowsOfProcess(pid)) countTree(w);
    // Message-only windows are not top-level windows of the desktop.
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid) countTree(w);
    }
    return count;
}

}  // namespace

ProcessResources ResourcesOf(HANDLE process, DWORD pid)
{
    ProcessResources r;
    r.committedPrivate = CommittedPrivateBytes(process);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
        r.privateBytes = counters.PagefileUsage;
        r.workingSet = counters.WorkingSetSize;
    }
    r.windows = WindowsOf(pid);
    BOOL wow64 = FALSE;
    r.emulated = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
    // 32-bit Wine's system handle list corrupted its own heap in the long
    // run, and its process block gave no GDI table: neither is asked there.
    if (r.emulated) return r;
    DWORD handles = 0;
    r.handles = GetProcessHandleCount(process, &handles) && handles ? static_cast<int>(handles) : KernelHandles(pid);
    r.gdiObjects = GdiObjects(process, pid);
    return r;
}

std::string ProcessResources::Describe() const
{
    char text[240];
    std::snprintf(text, sizeof text,
                  "private %.1f KiB (committed %.1f KiB), working set %.1f KiB, %d handles, %d GDI objects, %d windows",
                  privateBytes / 1024.0, committedPrivate / 1024.0, workingSet / 1024.0, handles, gdiObjects, windows);
    return text;
}

}  // namespace rig
