#include "tests/e2e/RigProbe.h"

#include "tests/e2e/TavrinRig.h"

#include <cstring>
#include <sstream>

namespace rig {

namespace {

const char kProbePath[] = "C:\\tavrin-sim\\rig_probe.dll";
const char kSpyLog[] = "C:\\tavrin-sim\\spy.log";
const char kWorkAreaIn[] = "C:\\tavrin-sim\\workarea.bin";
const char kWorkAreaDone[] = "C:\\tavrin-sim\\workarea.done";

}  // namespace

bool SetWorkAreaIn(DWORD pid, const RECT& workArea)
{
    HWND main = nullptr;
    for (HWND w : WindowsOfProcess(pid)) {
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        if (lstrcmpiA(name, kMainClass) == 0) main = w;
    }
    if (!main) return false;
    DeleteFileA(kWorkAreaDone);
    if (!WriteFileBytes(kWorkAreaIn, &workArea, sizeof workArea)) return false;

    // The probe's message hook does the work on the program's own thread,
    // when the marker message comes up there.
    HMODULE probe = LoadLibraryA(kProbePath);
    FARPROC found = probe ? GetProcAddress(probe, "RigGetMsgProc") : nullptr;
    HOOKPROC proc;
    std::memcpy(&proc, &found, sizeof proc);
    HHOOK hook = proc ? SetWindowsHookExA(WH_GETMESSAGE, proc, probe, GetWindowThreadProcessId(main, nullptr)) : nullptr;
    bool ok = false;
    if (hook && PostMessageA(main, RegisterWindowMessageA("TavrinRigSetWorkArea"), 0, 0)) {
        ok = WaitFor(10000, [] { return GetFileAttributesA(kWorkAreaDone) != INVALID_FILE_ATTRIBUTES; }) &&
             ReadFileText(kWorkAreaDone) == "1";
    }
    if (hook) UnhookWindowsHookEx(hook);
    if (probe) FreeLibrary(probe);
    return ok;
}

MessageSpy::MessageSpy(DWORD threadId)
{
    DeleteFileA(kSpyLog);
    m_module = LoadLibraryA(kProbePath);
    if (!m_module) return;
    HOOKPROC proc;
    FARPROC found = GetProcAddress(m_module, "RigGetMsgProc");
    std::memcpy(&proc, &found, sizeof proc);
    if (proc) m_hook = SetWindowsHookExA(WH_GETMESSAGE, proc, m_module, threadId);
}

MessageSpy::~MessageSpy()
{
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

}  // namespace rig
