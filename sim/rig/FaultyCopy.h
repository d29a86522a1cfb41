#pragma once
// A copy of the program started through the fault launcher
// (sim/fault/FaultLaunch.cpp): the calls its rules name fail from the
// program's first instruction, and what it called is counted.
#include "sim/rig/TavrinRig.h"

#include <windows.h>

#include <string>
#include <vector>

namespace fault {
struct Block;
}

namespace rig {

// What the launcher's log says once the program has ended.
struct FaultLog {
    struct Call {
        std::string name;  // "USER32.dll!SetPropA", "*!CoInitializeEx" (found at run time)
        long calls = 0;
        long failed = 0;
        long firstFailed = 0;
        bool failable = false;
    };
    bool complete = false;  // the launcher wrote its whole log
    bool attached = false;  // the library patched the program
    bool late = false;      // it came in at the first window (FaultyCopy::Late)
    bool unknownRule = false;
    DWORD exitCode = 0;
    std::vector<Call> calls;
    // The call of this function name (without its module), or null.
    const Call* Find(const std::string& function) const;
};
FaultLog ReadFaultLog(const std::string& path);

class FaultyCopy {
public:
    // Starts launcher (fault_launch.exe of the program's word size, with
    // fault_inject.dll beside it) on program with rules ("-" for none),
    // logging to logPath; afterName as for TavrinProcess::Start. Started()
    // says whether the program is running.
    static FaultyCopy Start(const std::string& rules, const std::string& logPath, const std::string& program = kAppPath,
                            const std::string& afterName = "",
                            const std::string& launcher = std::string(kSimDir) + "fault_launch.exe");
    FaultyCopy() = default;
    FaultyCopy(FaultyCopy&&) noexcept;
    FaultyCopy& operator=(FaultyCopy&&) noexcept;
    ~FaultyCopy();

    bool Started() const { return m_program.Started(); }
    TavrinProcess& Program() { return m_program; }
    const TavrinProcess& Program() const { return m_program; }
    // Calls so far of this function name, read from the running program's
    // counts; -1 when it is not known there (not imported, not found yet).
    long CallsNow(const std::string& function) const;
    long FailedNow(const std::string& function) const;
    // The library came in only at the program's first window (the launcher
    // could not write into the process): nothing before it was counted.
    bool Late() const;
    // Waits at most ms for the launcher to end (it ends with the program and
    // then writes its log) and reads the log.
    bool WaitLog(DWORD ms, FaultLog& log) const;
    // Ends the program (as TavrinProcess::Stop) and waits for the launcher.
    void Stop();

private:
    const void* FindSlot(const std::string& function) const;

    TavrinProcess m_launcher;
    TavrinProcess m_program;
    std::string m_logPath;
    HANDLE m_mapping = nullptr;
    const fault::Block* m_block = nullptr;
};

}  // namespace rig
