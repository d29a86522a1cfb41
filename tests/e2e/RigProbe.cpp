/*
 * Runs helper routines from a probe DLL inside another process and records the messages one of its
 * threads takes. For a one-off call, the DLL path and an argument block are written into the
 * target, a remote thread loads the DLL, and a second remote thread runs the wanted export, whose
 * exit code is the answer. The spy instead installs a message hook from the same DLL and reads
 * back a log file, so hook and reader share nothing but that file's path and line format.
 */
#include "tests/e2e/RigProbe.h"

#include "tests/e2e/TavrinRig.h"

#include <tlhelp32.h>

#include <cstring>
#include <sstream>

namespace rig {

namespace {

const char kProbePath[] = "C:\\tavrin-sim\\rig_probe.dll";
const char kSpyLog[] = "C:\\tavrin-sim\\spy.log";

// Base address of a module in another process.
BYTE* RemoteModuleBase(DWORD pid, const char* name)
{
    // The snapshot lists the modules loaded at this moment, so a DLL loaded into the target later
    // needs a new call to be found.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    BYTE* base = nullptr;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szModule, name) == 0) {
            base = entry.modBaseAddr;
            break;
        }
    }
    CloseHandle(snapshot);
    return base;
}

// The address in another process of a function exported by a module that
// this process has loaded as well.
LPTHREAD_START_ROUTINE RemoteFunction(DWORD pid, const char* module, HMODULE local, const char* function)
{
    BYTE* remoteBase = RemoteModuleBase(pid, module);
    FARPROC here = GetProcAddress(local, function);
    if (!remoteBase || !here) return nullptr;
    BYTE* address = remoteBase + (reinterpret_cast<BYTE*>(here) - reinterpret_cast<BYTE*>(local));
    LPTHREAD_START_ROUTINE routine;
    std::memcpy(&routine, &address, sizeof routine);
    return routine;
}

// True means the thread ended within ten seconds, not that its routine succeeded; `result` is
// written only in that case.
bool RunRemote(HANDLE process, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD* result)
{
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine, parameter, 0, nullptr);
    if (!thread) return false;
    bool done = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
    if (done && result) GetExitCodeThread(thread, result);
    CloseHandle(thread);
    return done;
}

// Loads the probe into the process and runs one of its thread routines
// there, with a copy of `data`; true with the routine's exit code.
bool RunProbe(DWORD pid, const char* routine, const void* data, SIZE_T size, DWORD* result)
{
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (!process) return false;
    bool ok = false;
    void* remote = VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    HMODULE probe = LoadLibraryA(kProbePath);
    // The 4096-byte block holds the DLL path at offset 0 and the data at offset 1024, which leaves
    // 3072 bytes for data. A RECT takes 16 of them.
    if (remote && probe && size <= 4096 - 1024) {
        SIZE_T written = 0;
        WriteProcessMemory(process, remote, kProbePath, sizeof kProbePath, &written);
        char* dataAt = static_cast<char*>(remote) + 1024;
        if (size) WriteProcessMemory(process, dataAt, data, size, &written);
        auto loadLibrary = RemoteFunction(pid, "kernel32.dll", GetModuleHandleA("kernel32.dll"), "LoadLibraryA");
        if (loadLibrary && RunRemote(process, loadLibrary, remote, nullptr)) {
            // LoadLibraryA's own result is not read. If the load failed, the DLL is missing from
            // the target's module list and this lookup gives null.
            auto function = RemoteFunction(pid, "rig_probe.dll", probe, routine);
            ok = function && RunRemote(process, function, dataAt, result);
        }
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    if (probe) FreeLibrary(probe);
    CloseHandle(process);
    return ok;
}

}  // namespace

bool SetWorkAreaIn(DWORD pid, const RECT& workArea)
{
    DWORD result = 0;
    return RunProbe(pid, "RigSetWorkArea", &workArea, sizeof workArea, &result) && result == 1;
}

long long HeapBytesInUse(DWORD pid)
{
    DWORD bytes = 0;
    // -1 marks a failed run, so it can't be mistaken for a count of 0 bytes.
    return RunProbe(pid, "RigHeapInUse", nullptr, 0, &bytes) ? static_cast<long long>(bytes) : -1;
}

MessageSpy::MessageSpy(DWORD threadId)
{
    // Entries left by an earlier spy would otherwise be counted as this one's.
    DeleteFileA(kSpyLog);
    m_module = LoadLibraryA(kProbePath);
    if (!m_module) return;
    HOOKPROC proc;
    FARPROC found = GetProcAddress(m_module, "RigGetMsgProc");
    std::memcpy(&proc, &found, sizeof proc);
    // Hooking a thread of another process requires the procedure to be in a DLL, which the system
    // maps into that process.
    if (proc) m_hook = SetWindowsHookExA(WH_GETMESSAGE, proc, m_module, threadId);
}

MessageSpy::~MessageSpy()
{
    // The hook goes first, while the module holding its procedure is still loaded here.
    if (m_hook) UnhookWindowsHookEx(m_hook);
    if (m_module) FreeLibrary(m_module);
}

std::vector<MessageSpy::Entry> MessageSpy::Entries() const
{
    std::vector<Entry> entries;
    std::istringstream lines(ReadFileText(kSpyLog));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned long long tick = 0, message = 0, hwnd = 0, wParam = 0, lParam = 0;
        // The tick is decimal and the other four fields are hexadecimal: "1500 10 2a 0 0" gives
        // tick 1500, message 0x10 (WM_CLOSE) and window 0x2a. A line without all five fields is
        // dropped.
        if (fields >> std::dec >> tick >> std::hex >> message >> hwnd >> wParam >> lParam) {
            entries.push_back({static_cast<DWORD>(tick), static_cast<UINT>(message),
                               reinterpret_cast<HWND>(static_cast<ULONG_PTR>(hwnd)), static_cast<WPARAM>(wParam),
                               static_cast<LPARAM>(lParam)});
        }
    }
    return entries;
}

int MessageSpy::Count(UINT message, HWND hwnd) const
{
    int n = 0;
    // The log is read again on each call, so repeated calls see new messages. A null `hwnd` counts
    // the message for every window.
    for (const Entry& e : Entries()) {
        if (e.message == message && (!hwnd || e.hwnd == hwnd)) ++n;
    }
    return n;
}

}  // namespace rig
