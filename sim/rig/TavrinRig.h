#pragma once
// The end-to-end driver's view of the simulated notebook: the real
// Tavrin.exe in C:\tavrin-app, the simulated parts in C:\tavrin-sim, all in
// one Wine virtual desktop prepared by tools/internal/rig.sh.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rig {

extern const char kAppDir[];     // C:\tavrin-app\ (the program and, when present, its bridge library)
extern const char kAppPath[];    // C:\tavrin-app\Tavrin.exe
extern const char kSimDir[];     // C:\tavrin-sim\ (the simulated parts)
extern const char kMainClass[];  // "Tavrin"

// A started copy of the program. Still running at destruction, it is ended.
class TavrinProcess {
public:
    // Starts the program with exactly this text after its quoted name
    // (include the separating blank yourself: " -q"), in workingDir (null:
    // the program's folder) and with environment (a CreateProcess block;
    // null: the driver's own).
    static TavrinProcess Start(const std::string& afterName = "", const char* workingDir = nullptr,
                               const char* environment = nullptr);
    // Another program of the rig, started the same way from the same folder.
    static TavrinProcess StartProgram(const std::string& path, const std::string& afterName = "",
                                      const char* workingDir = nullptr, const char* environment = nullptr);

    // A process started some other way (the fault launcher starts the
    // program), with its first thread; null when it cannot be opened.
    static TavrinProcess Open(DWORD pid, DWORD threadId);

    TavrinProcess() = default;
    TavrinProcess(TavrinProcess&& other) noexcept;
    TavrinProcess& operator=(TavrinProcess&& other) noexcept;
    TavrinProcess(const TavrinProcess&) = delete;
    TavrinProcess& operator=(const TavrinProcess&) = delete;
    ~TavrinProcess();

    bool Started() const { return m_process != nullptr; }
    DWORD Id() const { return m_id; }
    // The process's first thread, which runs the program's windows.
    DWORD ThreadId() const { return m_threadId; }
    HANDLE Handle() const { return m_process; }
    // Waits at most ms for the process to end; true with its exit code.
    bool WaitExit(DWORD ms, DWORD* exitCode = nullptr) const;
    bool Running() const;
    // The process's top-level window of class "Tavrin", waiting at most ms.
    HWND WaitMainWindow(DWORD ms) const;
    // Ends the process politely (WM_CLOSE), then by force.
    void Stop();

private:
    HANDLE m_process = nullptr;
    DWORD m_id = 0;
    DWORD m_threadId = 0;
};

// Top-level windows of the given process (visible or not), including the
// ones that belong to it through ownership.
std::vector<HWND> WindowsOfProcess(DWORD pid);
// The windows owned by owner.
std::vector<HWND> OwnedWindows(HWND owner);
// Ends every copy of the program that is still around (between tests).
void StopAllCopies();

// The driver's own environment with one variable set to value, as a block
// for TavrinProcess::Start.
std::string EnvironmentWith(const std::string& name, const std::string& value);

// The simulated notebook as every camera test starts: no copy running, a
// supported table, the bridge library beside the program, the camera on,
// an empty bridge log.
void PrepareNotebook();

// A copy of the program on the prepared notebook, with its main window and
// its popup once the first refresh has asked the bridge (the window is set
// up and idle by then).
struct RunningCopy {
    TavrinProcess process;
    HWND main = nullptr;
    HWND popup = nullptr;
};
// Prepares the notebook and starts one; false when a step did not happen
// in time.
bool StartRunningCopy(RunningCopy& copy);

// The simulated SMBIOS table that WMI serves to the next start.
void WriteSmbiosTable(const std::vector<std::uint8_t>& table);
void RemoveSmbiosTable();
std::vector<std::uint8_t> SupportedTable(const std::string& product = "QB4R");

bool WriteFileBytes(const std::string& path, const void* data, size_t size);
std::string ReadFileText(const std::string& path);

// Polls until pred() holds or ms have passed; returns pred()'s last value.
template <class Pred> bool WaitFor(DWORD ms, Pred pred, DWORD stepMs = 10)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (pred()) return true;
        if (GetTickCount() - start >= ms) return pred();
        Sleep(stepMs);
    }
}

}  // namespace rig
