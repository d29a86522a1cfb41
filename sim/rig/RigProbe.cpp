/*
 * Runs single commands inside another process and collects the messages one of its threads
 * handles, through hooks from the probe DLL. A command leaves its input in one file, is posted as
 * a registered message and answers in a second file. MessageSpy keeps its hooks for its lifetime
 * and reads the growing log again at each question, while TimingSpy leaves its records in the
 * hooked process until Take fetches them with a command. The file names are fixed, so run one
 * command and one MessageSpy at a time.
 */
#include "sim/rig/RigProbe.h"

#include "sim/rig/TavrinRig.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace rig {

namespace {

const char kProbePath[] = "C:\\tavrin-sim\\rig_probe.dll";
// The probe DLL has this path and the ones below written out as well, so change both sides
// together.
const char kSpyLog[] = "C:\\tavrin-sim\\spy.log";
const char kProbeIn[] = "C:\\tavrin-sim\\probe.in";
const char kProbeOut[] = "C:\\tavrin-sim\\probe.out";

const char kTimingLog[] = "C:\\tavrin-sim\\timing.log";

// Has the probe run one command on the program's main thread, through its
// message hook, with `data` as input; true with the command's value (and,
// when asked for, what the answer says after it).
bool RunProbe(DWORD pid, WPARAM command, const void* data, DWORD size, DWORD* value, std::string* rest = nullptr)
{
    // The program's main window; in the benchmark's own programs, any.
    HWND main = nullptr;
    for (HWND w : WindowsOfProcess(pid)) {
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        // A window of the main class replaces the fallback, which is the first window listed.
        if (lstrcmpiA(name, kMainClass) == 0 || !main) main = w;
    }
    if (!main) return false;
    // The wait below takes the file's existence as the answer, so an old one must go before the
    // command is posted.
    DeleteFileA(kProbeOut);
    if (!WriteFileBytes(kProbeIn, data, size)) return false;

    // Declared in this order, so that the hook goes before its module.
    const CModuleHandle probe(LoadLibraryA(kProbePath));
    FARPROC found = probe.IsEmpty() ? nullptr : GetProcAddress(probe.Get(), "RigGetMsgProc");
    HOOKPROC proc;
    std::memcpy(&proc, &found, sizeof proc);
    const CHookHandle hook(
        proc ? SetWindowsHookExA(WH_GETMESSAGE, proc, probe.Get(), GetWindowThreadProcessId(main, nullptr)) : nullptr);
    bool ok = false;
    if (!hook.IsEmpty() && PostMessageA(main, RegisterWindowMessageA("TavrinRigProbe"), command, 0) &&
        WaitFor(10000, [] { return GetFileAttributesA(kProbeOut) != INVALID_FILE_ATTRIBUTES; })) {
        int succeeded = 0;
        unsigned long answer = 0;
        int used = 0;
        const std::string text = ReadFileText(kProbeOut);
        // %n does not count towards the 2 and gives the length read: "1 2 h 10000" sets used to 3
        // and leaves " h 10000" as the rest.
        ok = std::sscanf(text.c_str(), "%d %lu%n", &succeeded, &answer, &used) == 2 && succeeded == 1;
        *value = answer;
        if (rest && ok) *rest = text.substr(static_cast<std::size_t>(used));
    }
    return ok;
}

}  // namespace

bool SetWorkAreaIn(DWORD pid, const RECT& workArea)
{
    DWORD unused = 0;
    // The probe refuses input that is not exactly the size of a RECT.
    return RunProbe(pid, 1, &workArea, sizeof workArea, &unused);
}

int ModuleLoadedIn(DWORD pid, const std::string& name)
{
    DWORD loaded = 0;
    // The name travels without its terminator, which the probe adds; an empty name or one of
    // MAX_PATH bytes or more is refused and gives -1.
    return RunProbe(pid, 3, name.data(), static_cast<DWORD>(name.size()), &loaded) ? static_cast<int>(loaded) : -1;
}

long long HeapBytesInUse(DWORD pid)
{
    DWORD bytes = 0;
    return RunProbe(pid, 2, nullptr, 0, &bytes) ? static_cast<long long>(bytes) : -1;
}

bool LayoutOf(DWORD pid, ProcessLayout& layout)
{
    DWORD heaps = 0;
    std::string rest;
    if (!RunProbe(pid, 5, nullptr, 0, &heaps, &rest)) return false;
    std::istringstream fields(rest);
    std::string tag;
    unsigned long long value = 0;
    // Thread ids are in hex too: "t 1a4 b 7f000 s 30000" is thread 420, and b and s fill in the
    // latest t. Heaps and threads are appended, so pass an empty layout.
    while (fields >> tag >> std::hex >> value) {
        const auto address = static_cast<std::uintptr_t>(value);
        if (tag == "h") layout.heaps.push_back(address);
        if (tag == "p") layout.processBlock = address;
        if (tag == "t") layout.threads.push_back({static_cast<DWORD>(value), 0, 0});
        if (tag == "b" && !layout.threads.empty()) layout.threads.back().block = address;
        if (tag == "s" && !layout.threads.empty()) layout.threads.back().stack = address;
    }
    return true;
}

namespace {

// One of the probe's hook procedures, hooked into the thread.
HHOOK HookFromProbe(HMODULE probe, int kind, const char* name, DWORD threadId)
{
    HOOKPROC proc;
    FARPROC found = GetProcAddress(probe, name);
    std::memcpy(&proc, &found, sizeof proc);
    return proc ? SetWindowsHookExA(kind, proc, probe, threadId) : nullptr;
}

}  // namespace

MessageSpy::MessageSpy(DWORD threadId, bool showRequests) : m_wantSent(showRequests)
{
    // The probe appends to this log, so lines of an earlier spy would be counted if it were not
    // deleted before hooking.
    DeleteFileA(kSpyLog);
    m_module.Attach(LoadLibraryA(kProbePath));
    if (m_module.IsEmpty()) return;
    m_hook.Attach(HookFromProbe(m_module.Get(), WH_GETMESSAGE, "RigGetMsgProc", threadId));
    if (showRequests) m_sentHook.Attach(HookFromProbe(m_module.Get(), WH_CALLWNDPROC, "RigCallWndProc", threadId));
}

MessageSpy::~MessageSpy() = default;

std::vector<MessageSpy::Entry> MessageSpy::Entries() const
{
    std::vector<Entry> entries;
    std::istringstream lines(ReadFileText(kSpyLog));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned long long tick = 0, message = 0, hwnd = 0, wParam = 0, lParam = 0;
        // Only the tick is decimal: "5012 7fff 1a02c 0 0" is message 0x7FFF at tick 5012. A line
        // with a field missing is skipped.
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
    for (const Entry& e : Entries()) {
        if (e.message == message && (!hwnd || e.hwnd == hwnd)) ++n;
    }
    return n;
}

bool MessageSpy::PassMarker(HWND window, DWORD ms, const std::function<void()>& whilePolling) const
{
    // kRigMarker is 0x7FFF, the last message below the probe's limit of 0x8000, so it gets logged.
    // Counting first keeps earlier markers from passing for this one.
    const int before = Count(kRigMarker, window);
    if (!PostMessageA(window, kRigMarker, 0, 0)) return false;
    bool taken = false;
    WaitFor(
        ms,
        [&] {
            if (whilePolling) whilePolling();
            taken = Count(kRigMarker, window) > before;
            return taken || !IsWindow(window);
        },
        20);
    return taken;
}

bool MessageSpy::Settle(HWND window, DWORD ms, const std::function<void()>& whilePolling) const
{
    // Each marker has its own time limit, so this can take up to twice ms.
    return PassMarker(window, ms, whilePolling) && PassMarker(window, ms, whilePolling);
}

TimingSpy::TimingSpy(DWORD threadId)
{
    m_module.Attach(LoadLibraryA(kProbePath));
    if (m_module.IsEmpty()) return;
    m_taken.Attach(HookFromProbe(m_module.Get(), WH_GETMESSAGE, "RigTimingGetMsgProc", threadId));
    m_sent.Attach(HookFromProbe(m_module.Get(), WH_CALLWNDPROC, "RigTimingCallWndProc", threadId));
}

TimingSpy::~TimingSpy() = default;

std::vector<TimingSpy::Record> TimingSpy::Take(DWORD pid) const
{
    std::vector<Record> records;
    DWORD count = 0;
    DeleteFileA(kTimingLog);
    // The probe closes the timing log before it answers, so the file is complete once this
    // succeeds.
    if (!RunProbe(pid, 4, nullptr, 0, &count)) return records;
    std::istringstream lines(ReadFileText(kTimingLog));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        double seconds = 0;
        char kind = 0;
        unsigned long long message = 0, hwnd = 0, wParam = 0;
        unsigned long postTime = 0;
        int cx = 0, cy = 0;
        // "12.5 s 47 1a02c 14 0 300 200" becomes 12500 ms, sent, message 0x47, flags 0x14, size
        // 300 by 200; std::dec ends the hex fields before the post time.
        if (fields >> seconds >> kind >> std::hex >> message >> hwnd >> wParam >> std::dec >> postTime >> cx >> cy) {
            records.push_back({seconds * 1000, kind == 's', static_cast<UINT>(message),
                               reinterpret_cast<HWND>(static_cast<ULONG_PTR>(hwnd)), static_cast<WPARAM>(wParam),
                               static_cast<DWORD>(postTime), cx, cy});
        }
    }
    return records;
}

}  // namespace rig
