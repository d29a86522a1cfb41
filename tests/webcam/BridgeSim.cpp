#include "BridgeSim.h"

#include <fstream>

namespace {

// The build's paths are Linux paths; Wine shows the Linux root as Z:.
std::string WindowsPath(const char* linuxPath)
{
    // "/a/b.dll" becomes "Z:\a\b.dll".
    std::string path = std::string("Z:") + linuxPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string ProgramDirectory()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir = path;
    // Keeps the trailing backslash so a file name can be appended. With no backslash, npos + 1
    // wraps to 0 and the result is empty.
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

bool SaveVariable(const char* name, std::string& value)
{
    char buffer[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA(name, buffer, MAX_PATH);
    // Zero means unset or empty; a value that does not fit returns the size it needs, which is at
    // least MAX_PATH.
    if (n == 0 || n >= MAX_PATH) return false;
    value = buffer;
    return true;
}

}  // namespace

BridgeSim::BridgeSim()
{
    static int serial = 0;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process id separates test programs running at the same time, the serial the instances
    // within one.
    m_dir =
        std::string(temp) + "tavrin-webcam-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    CreateDirectoryA(m_dir.c_str(), nullptr);
    m_statePath = m_dir + "\\camera.txt";
    m_logPath = m_dir + "\\bridge.log";
    // The program's own folder is searched when a library is loaded by bare name, so a copy here
    // is found.
    m_libraryPath = ProgramDirectory() + "fwrelay_dll.dll";

    // The old values must be saved before the next lines replace them.
    m_hadState = SaveVariable("TAVRIN_SIM_BRIDGE", m_savedState);
    m_hadLog = SaveVariable("TAVRIN_SIM_BRIDGE_LOG", m_savedLog);
    SetEnvironmentVariableA("TAVRIN_SIM_BRIDGE", m_statePath.c_str());
    SetEnvironmentVariableA("TAVRIN_SIM_BRIDGE_LOG", m_logPath.c_str());

    // A copy left by an earlier run would otherwise be loaded by a test that expects none.
    RemoveLibrary();
}

BridgeSim::~BridgeSim()
{
    RemoveLibrary();
    // A null value deletes the variable, which restores the unset state.
    SetEnvironmentVariableA("TAVRIN_SIM_BRIDGE", m_hadState ? m_savedState.c_str() : nullptr);
    SetEnvironmentVariableA("TAVRIN_SIM_BRIDGE_LOG", m_hadLog ? m_savedLog.c_str() : nullptr);
    DeleteFileA(m_statePath.c_str());
    DeleteFileA(m_logPath.c_str());
    // Works only on an empty folder, hence after both files are deleted.
    RemoveDirectoryA(m_dir.c_str());
}

bool BridgeSim::Install(const char* linuxPath)
{
    // FALSE allows an existing copy to be overwritten.
    return CopyFileA(WindowsPath(linuxPath).c_str(), m_libraryPath.c_str(), FALSE) != FALSE;
}

bool BridgeSim::InstallLibrary()
{
    return Install(TAVRIN_FWRELAY_DLL);
}

bool BridgeSim::InstallLibraryWithoutExport()
{
    return Install(TAVRIN_FWRELAY_NOEXPORT_DLL);
}

// Judges by whether the file is gone, so one that was never there counts as removed, while one
// still held by a loaded library does not.
bool BridgeSim::RemoveLibrary()
{
    DeleteFileA(m_libraryPath.c_str());
    return GetFileAttributesA(m_libraryPath.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void BridgeSim::SetState(const char* state)
{
    // The temporary stream closes at the end of the statement, so the state is on disk before the
    // next query.
    std::ofstream(m_statePath, std::ios::binary | std::ios::trunc) << state << "\r\n";
}

std::vector<std::string> BridgeSim::LogLines() const
{
    std::vector<std::string> lines;
    // If no library ever wrote a log, the open fails and the result is an empty list.
    std::ifstream log(m_logPath, std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> BridgeSim::LogLines(const char* event, bool noExport) const
{
    // The space after the library name keeps "fwrelay " from matching "fwrelay-noexport" lines.
    const std::string prefix = std::string(noExport ? "fwrelay-noexport " : "fwrelay ") + event + " ";
    std::vector<std::string> matching;
    for (const std::string& line : LogLines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) matching.push_back(line);
    }
    return matching;
}

bool BridgeSim::LibraryLoaded()
{
    // Does not raise the library's reference count, so asking does not keep it loaded.
    return GetModuleHandleA("fwrelay_dll") != nullptr;
}

std::string BridgeSim::PidField()
{
    return "pid=" + std::to_string(GetCurrentProcessId());
}
