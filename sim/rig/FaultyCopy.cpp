/*
 * Starts a program through a launcher and offers two views of its calls: live counts from a shared
 * block, and the log the launcher leaves at the end. Start polls that log for the process id,
 * opens the process and maps the block whose name derives from the id; the live queries search
 * this block. WaitLog parses the log only after the launcher has exited. A copy owns both
 * processes, the mapping and its view, and stops the processes before it lets go of the rest.
 */
#include "sim/rig/FaultyCopy.h"

#include "sim/fault/FaultBlock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace rig {

// "USER32.dll!SetPropA" is found as "SetPropA", whatever the module, and the first match wins. A
// name without "!" is compared whole, because npos + 1 wraps to 0. The pointer leads into calls,
// so it lasts only while that vector is unchanged.
const FaultLog::Call* FaultLog::Find(const std::string& function) const
{
    for (const Call& c : calls) {
        const size_t bang = c.name.find('!');
        if (c.name.compare(bang + 1, std::string::npos, function) == 0) return &c;
    }
    return nullptr;
}

// Each line is a key followed by its values, and lines with other keys, such as the "pid" line
// Start waits for, are skipped. Without an "exit" line complete stays false.
FaultLog ReadFaultLog(const std::string& path)
{
    FaultLog log;
    std::istringstream text(ReadFileText(path));
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "attached") {
            int v = 0;
            fields >> v;
            log.attached = v != 0;
        } else if (key == "late") {
            int v = 0;
            fields >> v;
            log.late = v != 0;
        } else if (key == "unknown-rule") {
            int v = 0;
            fields >> v;
            log.unknownRule = v != 0;
        } else if (key == "call") {
            FaultLog::Call c;
            int failable = 0;
            // All five fields must parse; a line cut short adds no call rather than one with
            // zeros.
            if (fields >> c.name >> c.calls >> c.failed >> c.firstFailed >> failable) {
                c.failable = failable != 0;
                log.calls.push_back(c);
            }
        } else if (key == "exit") {
            std::string hex;
            fields >> hex;
            // The exit code is read as hexadecimal, so "exit C0000005" gives 0xC0000005.
            log.exitCode = static_cast<DWORD>(std::strtoul(hex.c_str(), nullptr, 16));
            log.complete = true;
        }
    }
    return log;
}

FaultyCopy FaultyCopy::Start(const std::string& rules, const std::string& logPath, const std::string& program,
                             const std::string& afterName, const std::string& launcher)
{
    FaultyCopy copy;
    copy.m_logPath = logPath;
    // A log left by an earlier run would give the wait below the id of the wrong process.
    DeleteFileA(logPath.c_str());
    copy.m_launcher =
        TavrinProcess::StartProgram(launcher, " \"" + logPath + "\" " + rules + " \"" + program + "\"" + afterName);
    if (!copy.m_launcher.Started()) return copy;
    // The launcher names the program's process as soon as it has made it,
    // before the program runs.
    DWORD pid = 0, tid = 0;
    WaitFor(15000, [&] {
        // Both numbers must be there, so a line that so far reads "pid 12" keeps the wait going. A
        // launcher that has ended cuts the wait short.
        return std::sscanf(ReadFileText(logPath).c_str(), "pid %lu thread %lu", &pid, &tid) == 2 ||
               !copy.m_launcher.Running();
    });
    // Without an id there is no program to open, but the copy still holds the launcher, and its
    // destructor sees to that one's end.
    if (!pid) return copy;
    copy.m_program = TavrinProcess::Open(pid, tid);
    char name[64];
    fault::BlockName(pid, name);
    copy.m_mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);  // made before the name was written
    if (copy.m_mapping) {
        // A length of 0 maps the whole block. If either step fails m_block stays null, and the
        // live queries answer -1 or false.
        copy.m_block = static_cast<const fault::Block*>(MapViewOfFile(copy.m_mapping, FILE_MAP_READ, 0, 0, 0));
    }
    return copy;
}

// The source is left with null for mapping and view, so its destructor does not release what now
// belongs here.
FaultyCopy::FaultyCopy(FaultyCopy&& other) noexcept
    : m_launcher(std::move(other.m_launcher)), m_program(std::move(other.m_program)),
      m_logPath(std::move(other.m_logPath)), m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_block(std::exchange(other.m_block, nullptr))
{}

FaultyCopy& FaultyCopy::operator=(FaultyCopy&& other) noexcept
{
    if (this != &other) {
        // The processes held so far are ended while their handles are still here; the assignments
        // below replace them.
        Stop();
        if (m_block) UnmapViewOfFile(m_block);
        if (m_mapping) CloseHandle(m_mapping);
        m_launcher = std::move(other.m_launcher);
        m_program = std::move(other.m_program);
        m_logPath = std::move(other.m_logPath);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

FaultyCopy::~FaultyCopy()
{
    Stop();
    if (m_block) UnmapViewOfFile(m_block);
    if (m_mapping) CloseHandle(m_mapping);
}

const void* FaultyCopy::FindSlot(const std::string& function) const
{
    if (!m_block) return nullptr;
    const LONG count = m_block->slotCount < fault::kMaxSlots ? m_block->slotCount : fault::kMaxSlots;
    for (LONG i = 0; i < count; ++i) {
        const char* bang = std::strchr(m_block->slots[i].name, '!');
        // Unlike FaultLog::Find, a slot whose name has no "!" yet is passed over.
        if (bang && function == bang + 1) return &m_block->slots[i];
    }
    return nullptr;
}

long FaultyCopy::CallsNow(const std::string& function) const
{
    const auto* slot = static_cast<const fault::Slot*>(FindSlot(function));
    return slot ? slot->calls : -1;
}

long FaultyCopy::FailedNow(const std::string& function) const
{
    const auto* slot = static_cast<const fault::Slot*>(FindSlot(function));
    return slot ? slot->failed : -1;
}

bool FaultyCopy::Late() const
{
    return m_block && m_block->late;
}

// On a timeout log is left as it was. Once the launcher has ended log is overwritten, even if the
// result is false because the "exit" line is absent.
bool FaultyCopy::WaitLog(DWORD ms, FaultLog& log) const
{
    if (!m_launcher.WaitExit(ms)) return false;
    log = ReadFaultLog(m_logPath);
    return log.complete;
}

void FaultyCopy::Stop()
{
    m_program.Stop();
    // The launcher ends once the program has and it has written its log.
    if (m_launcher.Started() && !m_launcher.WaitExit(10000)) m_launcher.Stop();
}

}  // namespace rig
