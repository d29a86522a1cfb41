// The installer, run silently (/S) on the simulated notebook as an
// administrator or a deployment tool would run it: what it puts where, the
// copy it starts and under which process, an installation over a running
// copy, a running copy that will not close, a program file held open, the
// folders it refuses, the exit code of each, and the removal through the
// Add/Remove Programs entry and in place. NO_SHELL_SETUP_EXE is the same
// installer built to find no desktop shell; beside it are the test builds
// one version later ("next"), taking the account type from its command
// line ("account") and taking itself to be outside the user's session
// ("outside").
//
//   tavrin_install_test.exe SETUP_EXE NO_SHELL_SETUP_EXE [gtest options]
#include "sim/rig/Desktop.h"
#include "sim/rig/FailurePrinter.h"
#include "sim/rig/FocusWindow.h"
#include "sim/rig/Snapshot.h"
#include "sim/rig/TavrinRig.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

std::string g_setup;         // the installer under test
std::string g_noShellSetup;  // the same, finding no desktop shell
std::string g_nextSetup;     // the same, one version later
std::string g_accountSetup;  // the same, taking the account type from /ACCOUNT=
std::string g_outsideSetup;  // the same, taking itself to be outside the user's session

// The installer's and the uninstaller's exit codes, as the user guide lists
// them: Windows Installer's where it has one with that meaning, else a Win32
// error code whose system text says the cause.
const DWORD kExitDone = 0;
const DWORD kExitCancelled = 1602;       // ERROR_INSTALL_USEREXIT
const DWORD kExitFailed = 1603;          // ERROR_INSTALL_FAILURE
const DWORD kExitBusy = 1618;            // ERROR_INSTALL_ALREADY_RUNNING
const DWORD kExitNewerInstalled = 1638;  // ERROR_PRODUCT_VERSION
const DWORD kExitFolderRefused = 161;    // ERROR_BAD_PATHNAME
const DWORD kExitNotAdmin = 740;         // ERROR_ELEVATION_REQUIRED
const DWORD kExitFileInUse = 32;         // ERROR_SHARING_VIOLATION
const DWORD kExitAtRestart = 3010;       // ERROR_SUCCESS_REBOOT_REQUIRED

// Every exit code an installer or uninstaller ended with in this run, for
// the comparison with the user guide's table (tools/internal/test_install.sh).
std::set<DWORD> g_codesSeen;

// The machine-wide lock every installer and uninstaller of Tavrin holds
// while it runs.
const wchar_t kSetupLock[] = L"Global\\TavrinSetup";
const DWORD kLockWaitMs = 30000;

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kUninstallParent[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin";
const char kSessionManagerKey[] = "System\\CurrentControlSet\\Control\\Session Manager";
const REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
const DWORD kSetupMs = 120000;
const DWORD kStartMs = 30000;
const DWORD kEndMs = 30000;

using rig::FolderEntries;
using rig::ImagePath;
using rig::KeyContents;
using rig::KeyExists;
using rig::Lower;
using rig::ParentOf;
using rig::ProcessEntry;
using rig::Processes;
using rig::ReadString;
using rig::SameText;
using rig::WalkFiles;
using rig::WalkKeys;

std::vector<DWORD> TavrinProcesses()
{
    std::vector<DWORD> ids;
    for (const ProcessEntry& p : Processes()) {
        if (SameText(p.name, "Tavrin.exe")) ids.push_back(p.pid);
    }
    return ids;
}

BOOL CALLBACK CollectTavrinWindow(HWND w, LPARAM list)
{
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    if (SameText(name, rig::kMainClass)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

std::vector<HWND> TavrinWindows()
{
    std::vector<HWND> found;
    EnumWindows(&CollectTavrinWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The desktop's shell: the process that owns the taskbar.
DWORD ShellProcess()
{
    DWORD pid = 0;
    if (HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr)) GetWindowThreadProcessId(taskbar, &pid);
    return pid;
}

// Every tooltip of the notification area, for failure messages.
std::string ShownTips()
{
    std::string tips;
    for (const rig::TrayIconView& icon : rig::ShownTrayIcons()) tips += " \"" + icon.tooltip + "\"";
    return tips.empty() ? " none" : tips;
}

// The tray icons that are Tavrin's: their tooltips.
std::vector<std::string> TavrinIcons()
{
    std::vector<std::string> tips;
    for (const rig::TrayIconView& icon : rig::ShownTrayIcons()) {
        if (icon.tooltip.rfind("WEBCAM ", 0) == 0) tips.push_back(icon.tooltip);
    }
    return tips;
}

struct Finished {
    bool ended = false;
    DWORD exitCode = 0;
    DWORD pid = 0;
    DWORD ms = 0;
};

// Runs a command line and waits at most ms for it to end.
Finished RunAndWait(std::string commandLine, DWORD ms)
{
    Finished result;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const DWORD start = GetTickCount();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return result;
    }
    CloseHandle(pi.hThread);
    result.pid = pi.dwProcessId;
    result.ended = WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0;
    result.ms = GetTickCount() - start;
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    CloseHandle(pi.hProcess);
    if (result.ended) g_codesSeen.insert(result.exitCode);
    return result;
}

// Runs a command line in a job of its own and waits at most ms for it to
// end; the program files of the processes it started meanwhile (each
// looked up the moment the job reports it), the first one's excepted.
struct JobRun {
    Finished run;
    std::vector<std::string> started;
};

JobRun RunInJob(std::string commandLine, DWORD ms)
{
    JobRun result;
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{};
    link.CompletionKey = job;
    link.CompletionPort = port;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const DWORD start = GetTickCount();
    if (!job || !port ||
        !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &link, sizeof link) ||
        !CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                        &pi)) {
        ADD_FAILURE() << "could not start " << commandLine << " in a job";
        if (port) CloseHandle(port);
        if (job) CloseHandle(job);
        return result;
    }
    EXPECT_TRUE(AssignProcessToJobObject(job, pi.hProcess));
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    result.run.pid = pi.dwProcessId;
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (GetQueuedCompletionStatus(port, &message, &key, &detail, 50)) {
            const DWORD pid = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail));
            if (message == JOB_OBJECT_MSG_NEW_PROCESS && pid != pi.dwProcessId) {
                const std::string image = ImagePath(pid);
                result.started.push_back(image.empty() ? "(process " + std::to_string(pid) + ", ended unseen)" : image);
            }
            continue;
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
        if (GetTickCount() - start > ms) break;
    }
    result.run.ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    result.run.ms = GetTickCount() - start;
    GetExitCodeProcess(pi.hProcess, &result.run.exitCode);
    if (result.run.ended) g_codesSeen.insert(result.run.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(port);
    CloseHandle(job);
    return result;
}

// A file's identity on its volume: a file put in place of another has a
// new one, a file written over keeps its own.
std::string FileIdentity(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

// A program file held by another program: opened for reading and shared
// for reading only (a scanner, a backup), so that it can be run but not
// written, renamed or deleted; or mapped as a program image, as a copy of
// the program running in another session holds it (it can then be renamed,
// but neither written nor deleted).
class HeldFile {
public:
    enum class How { ForReading, AsRunningProgram };
    HeldFile(const std::string& path, How how)
    {
        const DWORD share = how == How::ForReading ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_DELETE;
        m_file = CreateFileA(path.c_str(), GENERIC_READ | (how == How::AsRunningProgram ? GENERIC_EXECUTE : 0), share,
                             nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_file != INVALID_HANDLE_VALUE && how == How::AsRunningProgram) {
            m_image = CreateFileMappingA(m_file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
            // As the loader does: the image holds the file, no handle does.
            CloseHandle(m_file);
            m_file = INVALID_HANDLE_VALUE;
        }
    }
    ~HeldFile() { Release(); }
    bool Held() const { return m_file != INVALID_HANDLE_VALUE || m_image != nullptr; }
    void Release()
    {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        if (m_image) CloseHandle(m_image);
        m_file = INVALID_HANDLE_VALUE;
        m_image = nullptr;
    }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_image = nullptr;
};

// The files the system is asked to delete or rename at the next restart:
// every name in PendingFileRenameOperations, lower case. The value holds
// pairs of source and destination, and a deletion's destination is empty,
// so an empty string there is not the end of the list.
std::vector<std::string> PendingRenames()
{
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return names;
    DWORD size = 0, type = 0;
    RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size);
    std::vector<char> data(size + 2);
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
        for (const char* p = data.data(); p < data.data() + size; p += std::strlen(p) + 1) {
            if (*p) names.push_back(Lower(p));
        }
    }
    RegCloseKey(key);
    return names;
}

// Keeps the restart's list as it was: what a test schedules is undone
// with the test.
class KeepPendingRenames {
public:
    KeepPendingRenames() { m_had = Read(m_data); }
    ~KeepPendingRenames()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (m_had) {
            RegSetValueExA(key, kValue, 0, REG_MULTI_SZ, m_data.data(), static_cast<DWORD>(m_data.size()));
        } else {
            RegDeleteValueA(key, kValue);
        }
        RegCloseKey(key);
    }

private:
    static constexpr const char* kValue = "PendingFileRenameOperations";
    static bool Read(std::vector<BYTE>& data)
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
            return false;
        }
        DWORD size = 0;
        RegQueryValueExA(key, kValue, nullptr, nullptr, nullptr, &size);
        data.resize(size);
        const bool had = RegQueryValueExA(key, kValue, nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS;
        data.resize(had ? size : 0);
        RegCloseKey(key);
        return had;
    }
    bool m_had = false;
    std::vector<BYTE> m_data;
};

bool WriteText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

// One string of a file's version resource, in the first language it lists;
// "" when there is none.
std::string VersionString(const std::string& path, const char* name)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return "";
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return "";
    WORD* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 4) {
        return "";
    }
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
    char* value = nullptr;
    if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &length) || !value) return "";
    return value;
}

// A file's size in bytes, 0 when it cannot be read.
unsigned long long FileBytes(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The local date as the Add/Remove Programs entry's InstallDate gives it.
std::string Today()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return text;
}

// Removes a folder and the files in it (no subfolders are expected).
void RemoveFolder(const std::string& folder)
{
    if (const std::optional<std::set<std::string>> names = FolderEntries(folder)) {
        for (const std::string& name : *names) DeleteFileA((folder + "\\" + name).c_str());
    }
    RemoveDirectoryA(folder.c_str());
}

// ---- the test -------------------------------------------------------------

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(GetFileAttributesA(g_setup.c_str()), INVALID_FILE_ATTRIBUTES) << "no installer " << g_setup;
        const std::optional<std::string> programFiles =
            ReadString("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", KEY_WOW64_32KEY);
        ASSERT_TRUE(programFiles.has_value());
        m_folder = *programFiles + "\\Tavrin";

        rig::StopAllCopies();
        rig::WriteSmbiosTable(rig::SupportedTable());
        EXPECT_TRUE(rig::SetCameraState("on"));
        ASSERT_TRUE(TavrinWindows().empty());
        ASSERT_FALSE(FolderEntries(m_folder).has_value()) << m_folder << " is there before the installation";
        ASSERT_FALSE(KeyExists(kUninstallKey, KEY_WOW64_32KEY));
    }

    void TearDown() override
    {
        // Whatever a test left installed goes, so the next one starts clean.
        if (KeyExists(kUninstallKey, KEY_WOW64_32KEY)) Uninstall();
        rig::StopAllCopies();
        RemoveFolder(m_folder);
    }

    std::string Program() const { return m_folder + "\\Tavrin.exe"; }
    std::string Aside() const { return m_folder + "\\Tavrin.exe.old"; }
    std::string Uninstaller() const { return m_folder + "\\uninstall.exe"; }

    // Runs an installer silently, with more arguments after /S; its exit code.
    DWORD Install(const std::string& setup = g_setup, const std::string& arguments = "")
    {
        m_installDay = Today();
        const Finished run = RunAndWait("\"" + setup + "\" /S" + arguments, kSetupMs);
        EXPECT_TRUE(run.ended) << "the installer did not end within " << kSetupMs << " ms";
        std::printf("installer: %lu ms, exit code %lu\n", run.ms, run.exitCode);
        m_setupPid = run.pid;
        return run.exitCode;
    }

    // Runs the removal as the Add/Remove Programs entry gives it, silently,
    // and waits for that one process, as a deployment tool does: it trusts
    // that process's end and exit code, and nothing started by it. Its exit
    // code.
    DWORD Uninstall()
    {
        const std::optional<std::string> quiet = ReadString(kUninstallKey, "QuietUninstallString", KEY_WOW64_32KEY);
        EXPECT_TRUE(quiet.has_value());
        if (!quiet) return 0;
        const Finished run = RunAndWait(*quiet, kSetupMs);
        EXPECT_TRUE(run.ended) << "the uninstaller did not end within " << kSetupMs << " ms";
        std::printf("uninstaller: %lu ms, exit code %lu\n", run.ms, run.exitCode);
        return run.exitCode;
    }

    // Runs the uninstaller in place, as a caller that needs its real exit
    // code does; its exit code.
    DWORD UninstallInPlace()
    {
        const Finished run = RunAndWait("\"" + Uninstaller() + "\" /S _?=" + m_folder, kSetupMs);
        EXPECT_TRUE(run.ended) << "the uninstaller did not end within " << kSetupMs << " ms";
        std::printf("uninstaller in place: %lu ms, exit code %lu\n", run.ms, run.exitCode);
        return run.exitCode;
    }

    // Runs a folder's uninstaller silently without naming the folder, as an
    // administrator may type it: NSIS's uninstaller then hands the work to
    // a copy of itself in the temporary folder and ends at once with 0, so
    // the copy's end is waited for too.
    void UninstallHandedOff(const std::string& folder)
    {
        const Finished launcher = RunAndWait("\"" + folder + "\\uninstall.exe\" /S", kSetupMs);
        EXPECT_TRUE(launcher.ended);
        EXPECT_EQ(launcher.exitCode, kExitDone);
        const bool copyEnded = rig::WaitFor(
            kSetupMs,
            [&] {
                const std::vector<ProcessEntry> all = Processes();
                return std::none_of(all.begin(), all.end(),
                                    [&](const ProcessEntry& p) { return p.parent == launcher.pid; });
            },
            50);
        EXPECT_TRUE(copyEnded) << "the uninstaller's temporary copy did not end";
    }

    // Exactly the files and keys the installer promises, for that version;
    // besides them, the files named in more.
    void ExpectInstalled(const char* version = TAVRIN_VERSION, std::set<std::string> more = {})
    {
        more.insert({"Tavrin.exe", "uninstall.exe"});
        EXPECT_EQ(FolderEntries(m_folder), more);
        EXPECT_EQ(rig::ReadFileText(Program()), rig::ReadFileText(rig::kAppPath))
            << "the installed program is not the one built";

        EXPECT_EQ(ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY), "\"" + Program() + "\"");
        // One publisher, from the build: the installer's and the program's
        // version resources name it, and so does the entry.
        const std::string publisher = VersionString(g_setup, "CompanyName");
        EXPECT_NE(publisher, "") << "the installer's version resource names no publisher";
        EXPECT_EQ(VersionString(Program(), "CompanyName"), publisher);
        unsigned major = 0, minor = 0;
        EXPECT_EQ(std::sscanf(version, "%u.%u", &major, &minor), 2) << version;
        // The files in place, not those left for the next restart.
        const unsigned long long kilobytes = (FileBytes(Program()) + FileBytes(Uninstaller()) + 1023) / 1024;
        EXPECT_GT(kilobytes, 0u);
        const std::optional<std::map<std::string, std::string>> recorded = KeyContents(kUninstallKey, KEY_WOW64_32KEY);
        // The day the installation began, or, past midnight, the day it is now.
        std::string installDay = Today();
        if (recorded && recorded->count("InstallDate") && recorded->at("InstallDate") == m_installDay) {
            installDay = m_installDay;
        }
        const std::map<std::string, std::string> entry = {
            {"DisplayName", "Tavrin"},
            {"DisplayVersion", version},
            {"Publisher", publisher},
            {"VersionMajor", "dword:" + std::to_string(major)},
            {"VersionMinor", "dword:" + std::to_string(minor)},
            {"EstimatedSize", "dword:" + std::to_string(kilobytes)},
            {"InstallDate", installDay},
            {"DisplayIcon", "\"" + Program() + "\",0"},
            {"InstallLocation", m_folder},
            {"UninstallString", "\"" + Uninstaller() + "\" _?=" + m_folder},
            {"QuietUninstallString", "\"" + Uninstaller() + "\" /S _?=" + m_folder},
            {"NoModify", "dword:1"},
            {"NoRepair", "dword:1"},
        };
        EXPECT_EQ(recorded, entry);
    }

    // One running copy, of the installed program, with its icon; its id.
    DWORD ExpectOneRunningCopy()
    {
        EXPECT_TRUE(rig::WaitFor(
            kStartMs, [] { return !TavrinWindows().empty(); }, 50))
            << "no copy started";
        EXPECT_TRUE(rig::WaitFor(
            kStartMs, [] { return TavrinIcons() == std::vector<std::string>{"WEBCAM ON"}; }, 200))
            << "the started copy shows no icon \"WEBCAM ON\"; icons shown:" << ShownTips();
        const std::vector<HWND> windows = TavrinWindows();
        const std::vector<DWORD> processes = TavrinProcesses();
        EXPECT_EQ(windows.size(), 1u);
        EXPECT_EQ(processes.size(), 1u);
        EXPECT_EQ(TavrinIcons().size(), 1u);
        if (windows.size() != 1 || processes.size() != 1) return 0;
        DWORD pid = 0;
        GetWindowThreadProcessId(windows[0], &pid);
        EXPECT_EQ(pid, processes[0]);
        EXPECT_TRUE(SameText(ImagePath(pid), Program())) << ImagePath(pid);
        return pid;
    }

    // The copy was started by the installer as a child of the desktop's
    // shell, and so with the signed-in user's rights, not the installer's.
    void ExpectStartedUnderTheShell(DWORD pid)
    {
        const DWORD shell = ShellProcess();
        ASSERT_NE(shell, 0u) << "no taskbar";
        EXPECT_EQ(ParentOf(pid), shell) << "the installer was process " << m_setupPid;
    }

    void ExpectNothingRunning()
    {
        EXPECT_TRUE(rig::WaitFor(
            kEndMs, [] { return TavrinProcesses().empty(); }, 50))
            << "Tavrin still runs";
        EXPECT_TRUE(TavrinWindows().empty());
        EXPECT_TRUE(rig::WaitFor(
            kEndMs, [] { return TavrinIcons().empty(); }, 200))
            << "Tavrin's icon is still shown";
    }

    void ExpectNothingInstalled()
    {
        EXPECT_FALSE(FolderEntries(m_folder).has_value()) << m_folder << " is left";
        for (REGSAM view : kViews) {
            EXPECT_FALSE(ReadString(kRunKey, "Tavrin", view).has_value()) << "view " << view;
            EXPECT_FALSE(KeyExists(kUninstallKey, view)) << "view " << view;
        }
    }

    std::string m_folder;
    DWORD m_setupPid = 0;      // the last installer run
    std::string m_installDay;  // the day the last installer run began
};

// Everything in drive C, and the keys where an installer leaves its traces,
// for a comparison before and after. The whole software key is too large to
// walk under emulation: of it, every key name two levels deep (a key of the
// program's own, a file type or class), and all of the system's
// CurrentVersion key (start at logon, uninstall entries, program paths,
// shared files) and of the user's software key. Left out: the simulated
// notebook's own folder, which changes with every run of the bridge
// library, and Wine's own bookkeeping in the user's key.
std::set<std::string> Everything()
{
    std::set<std::string> lines;
    WalkFiles("C:", lines);
    const std::string sim = Lower(rig::kSimDir);
    for (auto it = lines.begin(); it != lines.end();) {
        it = it->rfind(sim, 0) == 0 ? lines.erase(it) : std::next(it);
    }
    for (REGSAM view : kViews) {
        std::set<std::string> names;
        WalkKeys(HKEY_LOCAL_MACHINE, "Software", view, 2, names);
        for (const std::string& line : names) {
            if (line.back() == '\\') lines.insert(line);
        }
        WalkKeys(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", view, -1, lines);
    }
    WalkKeys(HKEY_CURRENT_USER, "Software", 0, -1, lines);
    for (auto it = lines.begin(); it != lines.end();) {
        it = it->rfind("HKCU\\Software\\Wine\\", 0) == 0 ? lines.erase(it) : std::next(it);
    }
    return lines;
}

std::vector<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::vector<std::string> rest;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
    return rest;
}

TEST_F(InstallerTest, InstallsForEveryUserStartsTavrinAndUninstallsWithoutATrace)
{
    const std::set<std::string> before = Everything();

    ASSERT_EQ(Install(), 0u);
    ExpectInstalled();
    ExpectStartedUnderTheShell(ExpectOneRunningCopy());

    // The registered command, waited for as a deployment tool waits for it:
    // when it has ended, the removal is over.
    KeepPendingRenames keep;
    EXPECT_EQ(Uninstall(), kExitDone);
    EXPECT_EQ(TavrinProcesses(), std::vector<DWORD>{}) << "Tavrin still runs when the removal has ended";
    ExpectNothingInstalled();
    ExpectNothingRunning();

    // The uninstaller's own running file, moved out of the folder into the
    // temporary folder, stays there until the next restart removes it.
    const std::vector<std::string> pending = PendingRenames();
    std::vector<std::string> added = Minus(Everything(), before);
    std::vector<std::string> movedOut;
    added.erase(std::remove_if(added.begin(), added.end(),
                               [&](const std::string& line) {
                                   const bool moved = line.find("\\temp\\tav") != std::string::npos &&
                                                      line.size() > 4 && line.substr(line.size() - 4) == ".tmp";
                                   if (moved) movedOut.push_back(line);
                                   return moved;
                               }),
                added.end());
    EXPECT_EQ(added, std::vector<std::string>{}) << "left behind";
    EXPECT_LE(movedOut.size(), 1u) << ::testing::PrintToString(movedOut);
    for (const std::string& file : movedOut) {
        EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                                [&](const std::string& name) { return name.find(file) != std::string::npos; }))
            << file << " is not removed at the next restart; pending: " << ::testing::PrintToString(pending);
    }
    EXPECT_EQ(Minus(before, Everything()), std::vector<std::string>{}) << "taken away";
    // The keys above Tavrin's own are Windows's, empty or not (the one
    // comparison above shows them too; said here by name).
    for (REGSAM view : kViews) {
        EXPECT_TRUE(KeyExists(kRunKey, view)) << "view " << view;
        EXPECT_TRUE(KeyExists(kUninstallParent, view)) << "view " << view;
    }
}

TEST_F(InstallerTest, InstallingAgainOverARunningCopyLeavesOneNewCopy)
{
    ASSERT_EQ(Install(), 0u);
    const DWORD first = ExpectOneRunningCopy();
    ASSERT_NE(first, 0u);
    HANDLE old = OpenProcess(SYNCHRONIZE, FALSE, first);
    ASSERT_NE(old, nullptr);

    // Nothing the installation starts runs from the temporary folder, where
    // the user can put files: the running copy is asked to close by a
    // message, and the one program started is the installed one.
    const JobRun again = RunInJob("\"" + g_setup + "\" /S", kSetupMs);
    std::printf("installer: %lu ms, exit code %lu\n", again.run.ms, again.run.exitCode);
    EXPECT_TRUE(again.run.ended);
    EXPECT_EQ(again.run.exitCode, kExitDone);
    m_setupPid = again.run.pid;
    for (const std::string& image : again.started) EXPECT_TRUE(SameText(image, Program())) << image;
    EXPECT_LE(again.started.size(), 1u) << "processes started";
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_OBJECT_0) << "the old copy still ran when the installer ended";
    CloseHandle(old);
    const DWORD second = ExpectOneRunningCopy();
    EXPECT_NE(second, first);
    ExpectStartedUnderTheShell(second);
    ExpectInstalled();
}

// Whatever the user types into while a silent installation ends and starts
// the program keeps the keyboard: the copy started under the shell never
// takes the foreground or the focus, not even for a moment.
TEST_F(InstallerTest, TheStartedCopyLeavesTheKeyboardWithTheWindowInFront)
{
    rig::FocusWindow focus;
    ASSERT_TRUE(focus.HoldsFocus());

    std::string commandLine = "\"" + g_setup + "\" /S";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    // Pumped all along, so that every activation message reaches the window
    // the moment it is sent.
    focus.Pump(kSetupMs, [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; });
    DWORD exitCode = 1234;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    ASSERT_EQ(exitCode, 0u);

    // Its icon is up once its first refresh has run; a message answered
    // after that comes after the modal loop's one attempt to show the window.
    focus.Pump(kStartMs, [] { return TavrinIcons() == std::vector<std::string>{"WEBCAM ON"}; });
    const std::vector<HWND> windows = TavrinWindows();
    ASSERT_EQ(windows.size(), 1u) << "no copy started";
    DWORD_PTR ignored;
    ASSERT_NE(SendMessageTimeoutA(windows[0], WM_NULL, 0, 0, SMTO_NORMAL, kStartMs, &ignored), 0);

    EXPECT_EQ(focus.TypeAndCollect("TAVRIN", kStartMs), "tavrin");
    EXPECT_TRUE(focus.HoldsFocus()) << "foreground " << GetForegroundWindow() << ", focus " << GetFocus();
    EXPECT_EQ(focus.focusLosses, std::vector<UINT>{}) << "the window was told it lost the focus";
}

// Where there is no shell to start it under, the installer starts nothing
// (a plain start would give it the installer's rights) and the next logon's
// start, the Run value's command, does.
TEST_F(InstallerTest, WithoutAShellNothingIsStartedAndTheNextLogonStartsIt)
{
    ASSERT_EQ(Install(g_noShellSetup), 0u);
    ExpectInstalled();
    // A started copy would exist by now: the installer ended after starting it.
    EXPECT_TRUE(TavrinProcesses().empty());
    // A start handed to another process (the shell starts what it is asked
    // to on its own time) can come after the installer has ended; an absence
    // has no event to wait for, so it is watched for a while.
    Sleep(2000);
    EXPECT_TRUE(TavrinProcesses().empty()) << "the installer started Tavrin after all";
    EXPECT_TRUE(TavrinWindows().empty());

    const std::optional<std::string> logon = ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY);
    ASSERT_TRUE(logon.has_value());
    std::string commandLine = *logon;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << commandLine;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(ExpectOneRunningCopy(), pi.dwProcessId);
}

void WriteRecordedFolder(const std::string& folder)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>(folder.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteRecordedFolder()
{
    EXPECT_EQ(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
}

// Whatever is installed runs at every user's logon, so only a folder inside
// the 32-bit Program Files, which only administrators can change, is taken;
// the folder is judged by where it really is, not by how it was spelt.
// An existing folder inside it is refused as well, unless it is the one
// Tavrin's previous installation recorded: it may be another program's,
// whose rights its installer may have opened to every user.
TEST_F(InstallerTest, AFolderOutsideProgramFilesOrNotTavrinsIsRefusedHoweverItIsGiven)
{
    const std::string programFiles = m_folder.substr(0, m_folder.rfind('\\'));
    const std::string otherTool = programFiles + "\\Other Tool";
    const std::string emptyFolder = programFiles + "\\Empty";
    ASSERT_TRUE(CreateDirectoryA(otherTool.c_str(), nullptr));
    ASSERT_TRUE(WriteText(otherTool + "\\other.exe", "another program"));
    ASSERT_TRUE(CreateDirectoryA(emptyFolder.c_str(), nullptr));
    const struct {
        const char* what;
        std::string folder;
        bool recorded;  // by an earlier installation, not given with /D=
    } cases[] = {
        {"outside", "C:\\Tavrin", false},
        {"out again through ..", programFiles + "\\..\\Tavrin", false},
        {"a longer name beside it", programFiles + " Tools\\Tavrin", false},
        {"Program Files itself", programFiles, false},
        {"the 64-bit Program Files", "C:\\Program Files\\Tavrin", false},
        {"recorded outside", "C:\\Tavrin", true},
        {"another program's folder", otherTool, false},
        {"another program's folder, spelt in other letters", Lower(otherTool), false},
        {"an empty folder that is there", emptyFolder, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.folder);
        const std::optional<std::set<std::string>> existed = FolderEntries(c.folder);
        if (c.recorded) WriteRecordedFolder(c.folder);
        EXPECT_EQ(Install(g_setup, c.recorded ? "" : " /D=" + c.folder), kExitFolderRefused);
        EXPECT_EQ(FolderEntries(c.folder), existed) << "the folder was changed";
        EXPECT_FALSE(FolderEntries(c.folder + "\\Tavrin.exe").has_value());
        EXPECT_FALSE(FolderEntries(m_folder).has_value());
        EXPECT_FALSE(ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY).has_value());
        EXPECT_TRUE(TavrinProcesses().empty());
        if (c.recorded) {
            EXPECT_EQ(KeyContents(kUninstallKey, KEY_WOW64_32KEY),
                      (std::map<std::string, std::string>{{"InstallLocation", c.folder}}));
        } else {
            EXPECT_FALSE(KeyExists(kUninstallKey, KEY_WOW64_32KEY));
        }
        // A folder wrongly taken is removed again, so that each case is judged on its own.
        if (ReadString(kUninstallKey, "QuietUninstallString", KEY_WOW64_32KEY)) Uninstall();
        if (KeyExists(kUninstallKey, KEY_WOW64_32KEY)) DeleteRecordedFolder();
    }
    EXPECT_EQ(rig::ReadFileText(otherTool + "\\other.exe"), "another program");
    RemoveFolder(otherTool);
    RemoveFolder(emptyFolder);
}

TEST_F(InstallerTest, AFolderInsideProgramFilesSpeltAnotherWayIsInstalledUnderItsOwnName)
{
    const std::string programFiles = m_folder.substr(0, m_folder.rfind('\\'));
    char shortName[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameA(programFiles.c_str(), shortName, sizeof shortName), 0u);
    ASSERT_FALSE(SameText(shortName, programFiles)) << "no short name to spell it with";
    const std::string spellings[] = {
        std::string(shortName) + "\\Tavrin",
        programFiles + "\\Tavrin\\..\\.\\Tavrin\\",
    };
    for (const std::string& folder : spellings) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(Install(g_setup, " /D=" + folder), 0u);
        ExpectInstalled();
        ExpectStartedUnderTheShell(ExpectOneRunningCopy());
        Uninstall();
        ExpectNothingRunning();
        ExpectNothingInstalled();
    }
}

LRESULT CALLBACK IgnoreClose(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_CLOSE ? 0 : DefWindowProcA(w, message, wParam, lParam);
}

// A window of class "Tavrin" that ignores the request to close.
class StubbornCopy {
public:
    StubbornCopy()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &IgnoreClose;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = rig::kMainClass;
        RegisterClassA(&wc);
        m_window =
            CreateWindowExA(0, rig::kMainClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~StubbornCopy()
    {
        DestroyWindow(m_window);
        UnregisterClassA(rig::kMainClass, GetModuleHandleA(nullptr));
    }
    HWND Window() const { return m_window; }

private:
    HWND m_window = nullptr;
};

TEST_F(InstallerTest, ACopyThatDoesNotCloseStopsTheInstallationBeforeAnythingIsWritten)
{
    StubbornCopy stubborn;
    ASSERT_NE(stubborn.Window(), nullptr);
    const DWORD start = GetTickCount();
    EXPECT_EQ(Install(), kExitFileInUse);
    const DWORD ms = GetTickCount() - start;
    EXPECT_GE(ms, 10000u) << "the installer gave up before its ten seconds";
    EXPECT_TRUE(IsWindow(stubborn.Window()));
    ExpectNothingInstalled();
    EXPECT_TRUE(TavrinProcesses().empty());
}

// A deployment tool trusts the exit code alone. A program file held open
// by another program (a scanner, a backup) can be neither replaced nor moved:
// the update stops with its own exit code, says why in the log the command
// line names, leaves the previous installation as it was, entry and all,
// and starts the copy it closed again.
TEST_F(InstallerTest, AProgramFileHeldOpenStopsAnUpdateAndKeepsThePreviousInstallation)
{
    ASSERT_EQ(Install(), kExitDone);
    const DWORD first = ExpectOneRunningCopy();
    const std::string identity = FileIdentity(Program());
    ASSERT_NE(identity, "");
    const std::string log = "C:\\tavrin-install-test.log";
    DeleteFileA(log.c_str());
    {
        HeldFile held(Program(), HeldFile::How::ForReading);
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(Install(g_nextSetup, " /LOG=" + log), kExitFileInUse);
        EXPECT_EQ(FileIdentity(Program()), identity) << "the program file was replaced";
    }
    ExpectInstalled(TAVRIN_VERSION);
    const std::string said = rig::ReadFileText(log);
    EXPECT_NE(said.find("Tavrin.exe is in use by another program"), std::string::npos) << said;
    EXPECT_NE(said.find("Exit code 32."), std::string::npos) << said;
    DeleteFileA(log.c_str());
    const DWORD again = ExpectOneRunningCopy();
    EXPECT_NE(again, first) << "the copy was not closed";
    ExpectStartedUnderTheShell(again);
}

// A copy running in another session, which the installer cannot see or
// close, holds its program file as a program image: it can be moved aside
// but not written or deleted. The new file goes in place, the old one is
// removed at the next restart, and the exit code says the update completes
// then; the entry names the new version, whose file is in place. A removal
// before that restart removes the program and leaves the held file to it.
TEST_F(InstallerTest, AProgramFileHeldAsARunningProgramIsReplacedAndTheOldOneGoesAtTheNextRestart)
{
    KeepPendingRenames keep;
    ASSERT_EQ(Install(g_noShellSetup), kExitDone);
    const std::string identity = FileIdentity(Program());
    HeldFile held(Program(), HeldFile::How::AsRunningProgram);
    ASSERT_TRUE(held.Held());
    ASSERT_FALSE(DeleteFileA(Program().c_str())) << "the held program file could be deleted";

    EXPECT_EQ(Install(g_nextSetup), kExitAtRestart);
    EXPECT_NE(FileIdentity(Program()), identity) << "the new program file is not in place";
    EXPECT_EQ(FileIdentity(Aside()), identity) << "the old program file was not moved aside";
    ExpectInstalled(TAVRIN_NEXT_VERSION, {"Tavrin.exe.old"});
    const std::vector<std::string> pending = PendingRenames();
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                            [&](const std::string& name) { return name.find(Lower(Aside())) != std::string::npos; }))
        << "the old program file is not removed at the next restart; pending: " << ::testing::PrintToString(pending);
    ExpectStartedUnderTheShell(ExpectOneRunningCopy());

    EXPECT_EQ(UninstallInPlace(), kExitAtRestart);
    ExpectNothingRunning();
    EXPECT_EQ(FolderEntries(m_folder), (std::set<std::string>{"Tavrin.exe.old"}));
    EXPECT_FALSE(KeyExists(kUninstallKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY).has_value());
}

// The registered removal's exit code is the removal's own. A held program
// file: nothing is removed and the entry stays, so the removal can be tried
// again; then it succeeds, leaves nothing, and an installation right after
// it works.
TEST_F(InstallerTest, TheRegisteredRemovalSaysWhenTheProgramFileIsHeldAndAnInstallationCanFollowIt)
{
    ASSERT_EQ(Install(), kExitDone);
    const DWORD first = ExpectOneRunningCopy();
    {
        HeldFile held(Program(), HeldFile::How::ForReading);
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(Uninstall(), kExitFileInUse);
        ExpectInstalled();
    }
    const DWORD again = ExpectOneRunningCopy();
    EXPECT_NE(again, first) << "the copy was not closed";

    KeepPendingRenames keep;
    EXPECT_EQ(Uninstall(), kExitDone);
    ExpectNothingInstalled();
    ExpectNothingRunning();
    EXPECT_EQ(Install(), kExitDone);
    ExpectInstalled();
    ExpectStartedUnderTheShell(ExpectOneRunningCopy());
}

// Named without its folder, as an administrator may type it, the
// uninstaller hands its work to a copy of itself (waited for here): that
// removal too leaves nothing, and an installation right after it works.
TEST_F(InstallerTest, AnUninstallerNamedWithoutItsFolderLeavesNothingAndAnInstallationCanFollowIt)
{
    ASSERT_EQ(Install(), kExitDone);
    ExpectOneRunningCopy();
    UninstallHandedOff(m_folder);
    ExpectNothingInstalled();
    ExpectNothingRunning();
    EXPECT_EQ(Install(), kExitDone);
    ExpectInstalled();
    ExpectStartedUnderTheShell(ExpectOneRunningCopy());
}

// AllowSkipFiles off: a file the installer cannot write stops it, where a
// silent run would once have skipped the file and reported success.
TEST_F(InstallerTest, AFileThatCannotBeWrittenStopsTheUpdateAndKeepsThePreviousInstallation)
{
    ASSERT_EQ(Install(), kExitDone);
    ExpectOneRunningCopy();
    const std::string blocker = m_folder + "\\Tavrin.exe.new";
    ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    EXPECT_EQ(Install(g_nextSetup), kExitFailed);
    ExpectInstalled(TAVRIN_VERSION, {"Tavrin.exe.new\\"});
    ExpectOneRunningCopy();
    RemoveDirectoryA(blocker.c_str());
}

DWORD SessionOf(DWORD pid)
{
    DWORD session = ~0u;
    ProcessIdToSessionId(pid, &session);
    return session;
}

// Run as the system account or in session 0, as deployment tools run it,
// the installer sees no window of a signed-in user's session: it closes
// the copy running there through the program's own "-q", started in that
// session as its user, replaces the file, which nothing holds any more, so
// that an update ends with 0 and not 3010, and starts the new copy there
// itself, as that user; the removal closes it the same way. Under Wine
// every process is in the one session with a full token, so the test
// build takes itself to be outside the user's session.
TEST_F(InstallerTest, OutsideTheUsersSessionItsCopyIsClosedReplacedAndStartedAgainThere)
{
    KeepPendingRenames keep;
    ASSERT_EQ(Install(g_noShellSetup), kExitDone);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string logon = ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY).value_or("");
    ASSERT_TRUE(CreateProcessA(nullptr, logon.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    const DWORD first = ExpectOneRunningCopy();
    ASSERT_EQ(first, pi.dwProcessId);
    const DWORD userSession = SessionOf(first);

    EXPECT_EQ(Install(g_outsideSetup), kExitDone);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0) << "the copy in the user's session still runs";
    CloseHandle(pi.hProcess);
    ExpectInstalled();
    const std::vector<std::string> pending = PendingRenames();
    EXPECT_TRUE(std::none_of(pending.begin(), pending.end(),
                             [&](const std::string& name) { return name.find(Lower(m_folder)) != std::string::npos; }))
        << "left for the next restart: " << ::testing::PrintToString(pending);
    const DWORD second = ExpectOneRunningCopy();
    EXPECT_NE(second, first);
    EXPECT_EQ(SessionOf(second), userSession);
    EXPECT_EQ(ParentOf(second), m_setupPid) << "not started by the installer in the user's session";

    EXPECT_EQ(UninstallInPlace(), kExitDone);
    ExpectNothingRunning();
    EXPECT_FALSE(KeyExists(kUninstallKey, KEY_WOW64_32KEY));
}

// A first installation from outside starts Tavrin in the session a user
// works in, as that user, not as the installer's account.
TEST_F(InstallerTest, OutsideTheUsersSessionAFirstInstallationStartsTavrinInTheActiveSession)
{
    ASSERT_EQ(Install(g_outsideSetup), kExitDone);
    ExpectInstalled();
    const DWORD started = ExpectOneRunningCopy();
    EXPECT_EQ(ParentOf(started), m_setupPid);
    EXPECT_EQ(SessionOf(started), SessionOf(GetCurrentProcessId()));
}

// Without administrator rights every write would fail the same quiet way:
// both refuse at once, with their own exit code. (Wine's account always
// has them; the test build takes the account type from /ACCOUNT=.)
TEST_F(InstallerTest, WithoutAdministratorRightsNothingIsInstalledOrRemoved)
{
    EXPECT_EQ(Install(g_accountSetup, " /ACCOUNT=User"), kExitNotAdmin);
    ExpectNothingInstalled();
    EXPECT_TRUE(TavrinProcesses().empty());

    ASSERT_EQ(Install(g_accountSetup), kExitDone);
    const DWORD first = ExpectOneRunningCopy();
    const Finished run = RunAndWait("\"" + Uninstaller() + "\" /S /ACCOUNT=User _?=" + m_folder, kSetupMs);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, kExitNotAdmin);
    ExpectInstalled();
    EXPECT_EQ(ExpectOneRunningCopy(), first) << "the running copy was touched";
}

// Holds the machine-wide lock of Tavrin's installers, as another installer
// or uninstaller of Tavrin does while it runs.
class HeldSetupLock {
public:
    HeldSetupLock() : m_mutex(CreateMutexW(nullptr, TRUE, kSetupLock)), m_owned(m_mutex && GetLastError() == 0) {}
    ~HeldSetupLock()
    {
        if (m_owned) ReleaseMutex(m_mutex);
        if (m_mutex) CloseHandle(m_mutex);
    }
    bool Owned() const { return m_owned; }

private:
    HANDLE m_mutex;
    bool m_owned;
};

// One installer or uninstaller at a time. While another holds the lock, an
// update waits its bounded time, then ends with its own code, having
// closed, written and removed nothing; a removal started while the lock is
// held waits, and goes ahead once the other has ended.
TEST_F(InstallerTest, WhileAnotherInstallerRunsTheNextOneWaitsThenGivesUpOrGoesAhead)
{
    ASSERT_EQ(Install(), kExitDone);
    const DWORD first = ExpectOneRunningCopy();
    const std::string identity = FileIdentity(Program());
    std::optional<std::string> removal = ReadString(kUninstallKey, "QuietUninstallString", KEY_WOW64_32KEY);
    ASSERT_TRUE(removal.has_value());
    std::optional<HeldSetupLock> lock(std::in_place);
    ASSERT_TRUE(lock->Owned());

    const Finished update = RunAndWait("\"" + g_nextSetup + "\" /S", kSetupMs);
    std::printf("update while another runs: %lu ms, exit code %lu\n", update.ms, update.exitCode);
    EXPECT_TRUE(update.ended);
    EXPECT_EQ(update.exitCode, kExitBusy);
    EXPECT_GE(update.ms, kLockWaitMs) << "it did not wait for the other installer";
    ExpectInstalled();
    EXPECT_EQ(FileIdentity(Program()), identity) << "the program file was replaced";
    EXPECT_EQ(TavrinProcesses(), std::vector<DWORD>{first}) << "the running copy was touched";

    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, removal->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    const DWORD held = 5000;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, held), static_cast<DWORD>(WAIT_TIMEOUT)) << "it did not wait";
    ExpectInstalled();
    EXPECT_EQ(TavrinProcesses(), std::vector<DWORD>{first}) << "the running copy was touched while it waited";
    lock.reset();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, kSetupMs), WAIT_OBJECT_0);
    DWORD code = 1234;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    g_codesSeen.insert(code);
    EXPECT_EQ(code, kExitDone);
    ExpectNothingInstalled();
    ExpectNothingRunning();
}

// Two installers started together, as a tool that retries or a user's
// double click starts them: the second waits for the first, and together
// they leave one whole installation, one running copy and exit codes that
// say what each did (installed, or gave up waiting).
TEST_F(InstallerTest, TwoInstallersStartedTogetherLeaveOneInstallation)
{
    PROCESS_INFORMATION runs[2] = {};
    for (PROCESS_INFORMATION& pi : runs) {
        std::string commandLine = "\"" + g_setup + "\" /S";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        ASSERT_TRUE(
            CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
    }
    const DWORD start = GetTickCount();
    int installed = 0;
    for (PROCESS_INFORMATION& pi : runs) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 2 * kSetupMs), WAIT_OBJECT_0);
        DWORD code = 1234;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        g_codesSeen.insert(code);
        std::printf("installer started together: exit code %lu after %lu ms\n", code, GetTickCount() - start);
        EXPECT_TRUE(code == kExitDone || code == kExitBusy) << code;
        if (code == kExitDone) ++installed;
    }
    EXPECT_GE(installed, 1);
    ExpectInstalled();
    ExpectStartedUnderTheShell(ExpectOneRunningCopy());
}

void WriteRecordedVersion(const std::string& version)
{
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                             static_cast<DWORD>(version.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// "10.0.0.0" below is newer than this version by number and older as text.
static_assert(TAVRIN_VERSION[0] >= '2' && TAVRIN_VERSION[0] <= '9' && TAVRIN_VERSION[1] == '.');

// An older version never replaces a newer one: whatever newer version the
// entry records, compared number by number, the installer ends with its own
// code before it closes, writes or removes anything, and says why in its
// log. The same version again repairs the installation.
TEST_F(InstallerTest, AnOlderVersionOverANewerOneIsRefusedAndTheSameVersionRepairs)
{
    ASSERT_EQ(Install(g_nextSetup), kExitDone);
    const DWORD first = ExpectOneRunningCopy();
    const std::string identity = FileIdentity(Program());
    const std::string log = "C:\\tavrin-install-test.log";
    for (const char* newer : {TAVRIN_NEXT_VERSION, "10.0.0.0", "99.0.0.0"}) {
        SCOPED_TRACE(newer);
        WriteRecordedVersion(newer);
        const auto entry = KeyContents(kUninstallKey, KEY_WOW64_32KEY);
        DeleteFileA(log.c_str());
        EXPECT_EQ(Install(g_setup, " /LOG=" + log), kExitNewerInstalled);
        EXPECT_EQ(KeyContents(kUninstallKey, KEY_WOW64_32KEY), entry);
        EXPECT_EQ(ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY), "\"" + Program() + "\"");
        EXPECT_EQ(FolderEntries(m_folder), (std::set<std::string>{"Tavrin.exe", "uninstall.exe"}));
        EXPECT_EQ(FileIdentity(Program()), identity) << "the program file was replaced";
        EXPECT_EQ(TavrinProcesses(), std::vector<DWORD>{first}) << "the running copy was touched";
        const std::string said = rig::ReadFileText(log);
        EXPECT_NE(said.find(newer), std::string::npos) << said;
        EXPECT_NE(said.find("Exit code 1638."), std::string::npos) << said;
    }
    DeleteFileA(log.c_str());

    // The same version again, over an installation that lost its uninstaller.
    WriteRecordedVersion(TAVRIN_VERSION);
    ASSERT_TRUE(DeleteFileA(Uninstaller().c_str()));
    EXPECT_EQ(Install(), kExitDone);
    ExpectInstalled(TAVRIN_VERSION);
    ExpectStartedUnderTheShell(ExpectOneRunningCopy());
}

// Every string value of Tavrin's entry and its start at logon that names
// one folder is made to name another, as an installation elsewhere wrote them.
void RetargetRecords(const std::string& from, const std::string& to)
{
    const auto retarget = [&](const char* path, const char* name) {
        std::optional<std::string> value = ReadString(path, name, KEY_WOW64_32KEY);
        if (!value) return;
        for (size_t at = value->find(from); at != std::string::npos; at = value->find(from, at + to.size())) {
            value->replace(at, from.size(), to);
        }
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                                 static_cast<DWORD>(value->size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    };
    for (const char* name : {"DisplayIcon", "InstallLocation", "UninstallString", "QuietUninstallString"}) {
        retarget(kUninstallKey, name);
    }
    retarget(kRunKey, "Tavrin");
}

// While Tavrin is installed, a second folder is refused rather than made a
// second installation beside the first.
TEST_F(InstallerTest, AnotherFolderWhileInstalledIsRefused)
{
    const std::string other = m_folder.substr(0, m_folder.rfind('\\')) + "\\Tavrin Elsewhere";
    ASSERT_EQ(Install(), kExitDone);
    const DWORD first = ExpectOneRunningCopy();
    EXPECT_EQ(Install(g_setup, " /D=" + other), kExitFolderRefused);
    EXPECT_FALSE(FolderEntries(other).has_value()) << other << " was made";
    ExpectInstalled();
    EXPECT_EQ(TavrinProcesses(), std::vector<DWORD>{first}) << "the running copy was touched";
    if (KeyExists(kUninstallKey, KEY_WOW64_32KEY)) Uninstall();
    RemoveFolder(other);
}

// An uninstaller left in a folder that is no longer the recorded one (an
// earlier installer allowed a second folder) removes its own folder's files
// and never the entry or the start at logon that name the other.
TEST_F(InstallerTest, AnOrphanedUninstallerKeepsTheRecordsOfTheInstallationElsewhere)
{
    const std::string other = m_folder.substr(0, m_folder.rfind('\\')) + "\\Tavrin Elsewhere";
    ASSERT_EQ(Install(), kExitDone);
    ExpectOneRunningCopy();
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(Program().c_str(), (other + "\\Tavrin.exe").c_str(), TRUE));
    ASSERT_TRUE(CopyFileA(Uninstaller().c_str(), (other + "\\uninstall.exe").c_str(), TRUE));
    RetargetRecords(m_folder, other);
    const auto entry = KeyContents(kUninstallKey, KEY_WOW64_32KEY);
    const std::optional<std::string> logon = ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY);
    ASSERT_EQ(logon, "\"" + other + "\\Tavrin.exe\"");

    UninstallHandedOff(m_folder);
    EXPECT_FALSE(FolderEntries(m_folder).has_value()) << m_folder << " is left";
    EXPECT_EQ(KeyContents(kUninstallKey, KEY_WOW64_32KEY), entry) << "the other installation's entry was changed";
    EXPECT_EQ(ReadString(kRunKey, "Tavrin", KEY_WOW64_32KEY), logon) << "the other installation's start was removed";
    EXPECT_EQ(FolderEntries(other), (std::set<std::string>{"Tavrin.exe", "uninstall.exe"}));

    // The other installation goes by its own entry.
    KeepPendingRenames keep;
    EXPECT_EQ(Uninstall(), kExitDone);
    EXPECT_FALSE(FolderEntries(other).has_value()) << other << " is left";
    RemoveFolder(other);
}

// The visible top-level dialog windows of a process: NSIS's wizard and the
// message boxes it shows.
std::vector<HWND> DialogsOf(DWORD pid)
{
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND w, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            char name[64] = {};
            GetClassNameA(w, name, sizeof name);
            if (owner == s->pid && IsWindowVisible(w) && std::strcmp(name, "#32770") == 0) s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs a wizard and cancels it as its user does: its Cancel button, then
// Yes in the box that asks whether to quit. Its exit code.
DWORD RunAndCancel(std::string commandLine)
{
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "could not start " << commandLine;
        return 0;
    }
    CloseHandle(pi.hThread);
    HWND wizard = nullptr;
    EXPECT_TRUE(rig::WaitFor(
        kStartMs,
        [&] {
            const std::vector<HWND> dialogs = DialogsOf(pi.dwProcessId);
            wizard = dialogs.empty() ? nullptr : dialogs[0];
            return wizard != nullptr;
        },
        100))
        << "no wizard";
    HWND box = nullptr;
    if (wizard) {
        PostMessageA(wizard, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(rig::WaitFor(
            kStartMs,
            [&] {
                for (HWND w : DialogsOf(pi.dwProcessId)) {
                    if (w != wizard) box = w;
                }
                return box != nullptr;
            },
            100))
            << "no question whether to quit";
    }
    if (box) PostMessageA(box, WM_COMMAND, IDYES, 0);
    const bool ended = WaitForSingleObject(pi.hProcess, kSetupMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << commandLine;
    if (!ended) TerminateProcess(pi.hProcess, 1);
    DWORD code = 1234;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    if (ended) g_codesSeen.insert(code);
    std::printf("cancelled: exit code %lu\n", code);
    return code;
}

// Cancelled by their user (only with questions), the installer and the
// uninstaller end with their own code and change nothing.
TEST_F(InstallerTest, ACancelledWizardEndsWithItsOwnCodeAndChangesNothing)
{
    EXPECT_EQ(RunAndCancel("\"" + g_setup + "\""), kExitCancelled);
    ExpectNothingInstalled();
    EXPECT_TRUE(TavrinProcesses().empty());

    ASSERT_EQ(Install(), kExitDone);
    const DWORD first = ExpectOneRunningCopy();
    const std::optional<std::string> removal = ReadString(kUninstallKey, "UninstallString", KEY_WOW64_32KEY);
    ASSERT_TRUE(removal.has_value());
    EXPECT_EQ(RunAndCancel(*removal), kExitCancelled);
    ExpectInstalled();
    EXPECT_EQ(TavrinProcesses(), std::vector<DWORD>{first}) << "the running copy was touched";
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    rig::UseFailurePrinter();
    // Each line as it is printed: a run the time bound ends shows how far
    // it came, not what the buffer last let out.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrin_install_test SETUP_EXE NO_SHELL_SETUP_EXE [gtest options]\n");
        return 2;
    }
    g_setup = argv[1];
    g_noShellSetup = argv[2];
    // The other test builds lie beside the one that finds no shell.
    const std::string noShellName = "-noshell-setup.exe";
    const size_t at = g_noShellSetup.rfind(noShellName);
    if (at == std::string::npos) {
        std::fprintf(stderr, "tavrin_install_test: %s is not named *%s\n", argv[2], noShellName.c_str());
        return 2;
    }
    g_nextSetup = g_noShellSetup.substr(0, at) + "-next-setup.exe";
    g_accountSetup = g_noShellSetup.substr(0, at) + "-account-setup.exe";
    g_outsideSetup = g_noShellSetup.substr(0, at) + "-outside-setup.exe";
    // The keys above Tavrin's own are there on every notebook (a fresh
    // prefix lacks some in one view): the uninstaller must leave them.
    for (REGSAM view : kViews) {
        for (const char* path : {kRunKey, kUninstallParent}) {
            HKEY key;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_READ | view, nullptr, &key, nullptr) ==
                ERROR_SUCCESS) {
                RegCloseKey(key);
            }
        }
    }
    // The simulated bridge library, where the installed program finds it by
    // name: on the search path, since nothing but the installer's files may
    // be in its folder.
    char path[32768];
    const DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    std::string searchPath = std::string(rig::kSimDir) + "fwrelay";
    if (length && length < sizeof path) searchPath += ";" + std::string(path);
    SetEnvironmentVariableA("PATH", searchPath.c_str());
    const int result = RUN_ALL_TESTS();
    // Read by tools/internal/test_install.sh, which compares it with the
    // user guide's table of exit codes.
    std::printf("exit codes seen:");
    for (DWORD code : g_codesSeen) std::printf(" %lu", code);
    std::printf("\n");
    return result;
}
