/*
 * Starts, watches and ends copies of the program under test and sets up the simulated notebook
 * they run on. A process is held by one TavrinProcess, whose moves hand over the handle and both
 * ids and whose destructor ends what still runs. Windows are found by listing the top-level ones,
 * keeping those of one process id, then picking by class or owner. StartRunningCopy ties this
 * together: old copies end, table and bridge are put in place, the program starts, and then main
 * window, first bridge call and popup are awaited in that order.
 */
#include "sim/rig/TavrinRig.h"

#include "sim/smbios/SmbiosShapes.h"
#include "sim/rig/Desktop.h"
#include "sim/smbios/SmbiosTableBuilder.h"

#include <cstdio>
#include <utility>

namespace rig {

const char kAppDir[] = "C:\\tavrin-app\\";
const char kAppPath[] = "C:\\tavrin-app\\Tavrin.exe";
const char kSimDir[] = "C:\\tavrin-sim\\";
const char kMainClass[] = "Tavrin";

TavrinProcess TavrinProcess::Start(const std::string& afterName, const char* workingDir, const char* environment)
{
    return StartProgram(kAppPath, afterName, workingDir, environment);
}

TavrinProcess TavrinProcess::StartProgram(const std::string& path, const std::string& afterName, const char* workingDir,
                                          const char* environment)
{
    // The quotes keep a path with blanks together as the first argument; an afterName of " -q"
    // gives "C:\tavrin-app\Tavrin.exe" -q.
    std::string commandLine = "\"" + path + "\"" + afterName;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    TavrinProcess started;
    // On a loaded machine a start once came back without a process (the
    // wait for it ended at once): Tavrin never ran, so there is nothing to
    // test yet. Try again, and say so in the log.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The creation flags lack CREATE_UNICODE_ENVIRONMENT, so the system reads the block as
        // ANSI text, which is the form EnvironmentWith builds.
        if (CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, const_cast<char*>(environment),
                           workingDir ? workingDir : kAppDir, &si, &pi)) {
            // The thread is known by its id from here on, so its handle is not kept.
            CloseHandle(pi.hThread);
            started.m_process = pi.hProcess;
            started.m_id = pi.dwProcessId;
            started.m_threadId = pi.dwThreadId;
            break;
        }
        std::fprintf(stderr, "rig: starting %s failed (attempt %d), error %lu\n", commandLine.c_str(), attempt,
                     GetLastError());
        // Three failed attempts sleep about 1.5 s in all, and the caller then gets an empty object
        // whose Started() is false.
        Sleep(500);
    }
    return started;
}

TavrinProcess TavrinProcess::Open(DWORD pid, DWORD threadId)
{
    TavrinProcess opened;
    // SYNCHRONIZE is for the waits, PROCESS_TERMINATE for the forced end in Stop, and the query
    // right for the exit code in WaitExit.
    opened.m_process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (opened.m_process) {
        opened.m_id = pid;
        opened.m_threadId = threadId;
    }
    return opened;
}

// The source is left with a null handle, so its destructor neither ends the process nor closes the
// handle now held here.
TavrinProcess::TavrinProcess(TavrinProcess&& other) noexcept
    : m_process(std::exchange(other.m_process, nullptr)), m_id(std::exchange(other.m_id, 0)),
      m_threadId(std::exchange(other.m_threadId, 0))
{}

TavrinProcess& TavrinProcess::operator=(TavrinProcess&& other) noexcept
{
    if (this != &other) {
        // The process held so far is ended and its handle closed before the members are
        // overwritten, since Stop works on them. Without the self-check above, a self-move would
        // end its own process.
        Stop();
        if (m_process) CloseHandle(m_process);
        m_process = std::exchange(other.m_process, nullptr);
        m_id = std::exchange(other.m_id, 0);
        m_threadId = std::exchange(other.m_threadId, 0);
    }
    return *this;
}

TavrinProcess::~TavrinProcess()
{
    // Stop waits on the handle, so closing comes second. Stop itself leaves the handle open, which
    // lets WaitExit still read the exit code after it.
    Stop();
    if (m_process) CloseHandle(m_process);
}

bool TavrinProcess::WaitExit(DWORD ms, DWORD* exitCode) const
{
    // No process, a timeout and a failed wait all give false, and *exitCode is then left
    // untouched.
    if (!m_process || WaitForSingleObject(m_process, ms) != WAIT_OBJECT_0) return false;
    if (exitCode) GetExitCodeProcess(m_process, exitCode);
    return true;
}

bool TavrinProcess::Running() const
{
    // A process handle becomes signalled when the process ends, so a wait of 0 ms that times out
    // means it still runs.
    return m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

HWND TavrinProcess::WaitMainWindow(DWORD ms) const
{
    HWND found = nullptr;
    // The window appears some time after the process starts, so the list is taken afresh on each
    // poll; found stays null when ms run out.
    WaitFor(ms, [&] {
        for (HWND w : WindowsOfProcess(m_id)) {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (lstrcmpA(cls, kMainClass) == 0) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

void TavrinProcess::Stop()
{
    if (!Running()) return;
    for (HWND w : WindowsOfProcess(m_id)) {
        char cls[64] = {};
        GetClassNameA(w, cls, sizeof cls);
        // Posted rather than sent, so a program that no longer handles messages cannot block the
        // caller here.
        if (lstrcmpA(cls, kMainClass) == 0) PostMessageA(w, WM_CLOSE, 0, 0);
    }
    // A program gets 5 s to close by itself. After that it is ended with exit code 1, and the
    // second wait is there because TerminateProcess returns before the process is gone.
    if (WaitForSingleObject(m_process, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 5000);
    }
}

std::vector<HWND> WindowsOfProcess(DWORD pid)
{
    // EnumWindows passes one LPARAM to its callback, so the pid going in and the windows coming
    // out share this struct.
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        // A stdcall callback: a plain lambda converts only to the default
        // calling convention, which differs on 32-bit.
        [](HWND w, LPARAM lp) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->pid) s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> OwnedWindows(HWND owner)
{
    std::vector<HWND> owned;
    DWORD pid = 0;
    GetWindowThreadProcessId(owner, &pid);
    // Only windows of the owner's own process are searched.
    for (HWND w : WindowsOfProcess(pid)) {
        if (GetWindow(w, GW_OWNER) == owner) owned.push_back(w);
    }
    return owned;
}

void StopAllCopies()
{
    // Each round deals with one window and then looks again, so several copies are ended in turn;
    // the limit of 50 keeps a window that will not go from holding the tests forever.
    for (int round = 0; round < 50; ++round) {
        HWND w = FindWindowA(kMainClass, nullptr);
        if (!w) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        // Opened before the close is posted: a copy that ended quickly could no longer be opened
        // by its pid.
        HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        PostMessageA(w, WM_CLOSE, 0, 0);
        if (p) {
            if (WaitForSingleObject(p, 5000) != WAIT_OBJECT_0) {
                TerminateProcess(p, 1);
                WaitForSingleObject(p, 5000);
            }
            CloseHandle(p);
        } else {
            // With no handle there is nothing to wait on, so a short pause gives the posted close
            // time to work.
            Sleep(100);
        }
    }
}

std::string EnvironmentWith(const std::string& name, const std::string& value)
{
    std::string block;
    const std::string prefix = name + "=";
    if (char* strings = GetEnvironmentStringsA()) {
        for (const char* entry = strings; *entry; entry += lstrlenA(entry) + 1) {
            // The prefix includes the "=", so setting PATH drops "Path=..." but keeps
            // "PATHEXT=...".
            if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, entry, static_cast<int>(prefix.size()),
                               prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL) {
                continue;
            }
            block.append(entry).push_back('\0');
        }
        FreeEnvironmentStringsA(strings);
    }
    block.append(prefix + value).push_back('\0');
    // A block is a run of zero-ended entries closed by one more zero, as in A=1, 0, B=2, 0, 0.
    block.push_back('\0');
    return block;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    // Opened for us alone, so that no reader sees half a file. The program
    // under test reads some of these files (the bridge's state, the probe's
    // commands) whenever it likes, and while it has one open the system
    // refuses this open: wait until it has let go.
    HANDLE f = INVALID_HANDLE_VALUE;
    WaitFor(
        5000,
        [&] {
            f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            // Only a sharing violation is worth another try; success or another error ends the
            // polling at once.
            return f != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
        },
        1);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(f, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(f);
    return ok && written == size;
}

std::string ReadFileText(const std::string& path)
{
    std::string text;
    // Sharing everything lets the program go on writing, or even delete, the file while it is read
    // here. A missing file and an empty one both give "".
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(f);
    return text;
}

void PrepareNotebook()
{
    StopAllCopies();
    WriteSmbiosTable(SupportedTable());
    // No copy runs now to hold either file.
    (void)InstallBridge();
    (void)SetCameraState("on");
    ClearBridgeLog();
}

bool StartRunningCopy(RunningCopy& copy)
{
    PrepareNotebook();
    copy.process = TavrinProcess::Start();
    copy.main = copy.process.WaitMainWindow(15000);
    // Only calls logged under this copy's process id count. Without a main window the bridge wait
    // is skipped.
    if (!copy.main || !WaitFor(8000, [&] { return ReadBridgeLog(copy.process.Id()).calls >= 1; })) return false;
    auto owned = OwnedWindows(copy.main);
    // Exactly one owned window is taken as the popup; with none or several the start counts as
    // failed.
    copy.popup = owned.size() == 1 ? owned[0] : nullptr;
    return copy.popup != nullptr;
}

// An empty vector leaves a file of no bytes, whereas RemoveSmbiosTable leaves no file.
void WriteSmbiosTable(const std::vector<std::uint8_t>& table)
{
    WriteFileBytes(std::string(kSimDir) + "smbios.bin", table.data(), table.size());
}

void RemoveSmbiosTable()
{
    DeleteFileA((std::string(kSimDir) + "smbios.bin").c_str());
}

std::vector<std::uint8_t> SupportedTable(const std::string& product)
{
    sim::BaseboardFields board = sim::DefaultBaseboard();
    board.manufacturer = "MORVANE TEKNIKA";
    board.product = product;
    // BuildShape gives nothing for an unknown name, so this dereference relies on "typical"
    // staying in the list of shapes.
    return *sim::BuildShape("typical", board);
}

}  // namespace rig
