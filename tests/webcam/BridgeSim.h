#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The simulated bridge library for one test: state and log files in a
// private temporary folder (through the library's environment variables),
// and the library itself put next to the test program, where the platform's
// search order finds it by bare name, or taken away again.
class BridgeSim {
public:
    BridgeSim();
    ~BridgeSim();
    BridgeSim(const BridgeSim&) = delete;
    BridgeSim& operator=(const BridgeSim&) = delete;

    // Puts the working library, or the one without the export, next to the
    // test program; true when the copy worked.
    bool InstallLibrary();
    bool InstallLibraryWithoutExport();
    // Deletes the library next to the test program; true when none is left.
    bool RemoveLibrary();

    // Writes the state file (e.g. "on", "reply=0xFE").
    void SetState(const char* state);

    // The log lines written so far, oldest first.
    std::vector<std::string> LogLines() const;
    // Log lines of the given event ("attach", "detach", "call") of the
    // working library or, with noExport, of the library without the export.
    std::vector<std::string> LogLines(const char* event, bool noExport = false) const;

    // Whether a module named fwrelay_dll is in the process now.
    static bool LibraryLoaded();

    // "pid=<this process>", as the library writes it.
    static std::string PidField();

private:
    bool Install(const char* linuxPath);

    std::string m_dir;
    std::string m_statePath;
    std::string m_logPath;
    std::string m_libraryPath;  // next to the test program
    std::string m_savedState;
    std::string m_savedLog;
    bool m_hadState = false;
    bool m_hadLog = false;
};
