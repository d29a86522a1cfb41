// Starts a program with fault_inject.dll in it from its first instruction,
// so that the calls the rules name fail (FaultInjector.cpp), waits for it to
// end and writes what it called and what failed to a log.
//
//   fault_launch LOG RULES PROGRAM [ARGUMENTS]
//
// RULES: "-" for none (only count), else NAME:N:K[:argI=V][:ret=V][:err=V]
// joined by ',': the Nth call of NAME (counting only those whose argument I,
// from 0, is V) and the next K fail ('*': every later one), with the
// documented failure value and last error or the ones given.
// The log, whole once the launcher has ended:
//   pid <id> thread <id>            (written first, once the shared block is made)
//   attached <0|1>                  whether the library patched the program
//   late <0|1>                      it came in at the first window (below)
//   unknown-rule <0|1>              a rule named a function with no failure
//   call <module!name> <calls> <failed> <first failed call> <failable 0|1>
//   exit <code, hex>
// The launcher's exit code is the program's, or 0xFA170001 when the library
// could not be put in (the program was ended before its first instruction).
//
// How the library gets in: the launcher starts the program as its debugger
// and, at the first debug event (the image is mapped, none of its code has
// run), overwrites its entry point with a jump to a stub in memory allocated
// in the new process, then stops debugging it. The stub puts the entry
// point's bytes back, calls LoadLibraryA through the program's own import
// table (filled by then, and at the same address whatever the system
// libraries' bases) and jumps to the entry point. The program's own thread
// does all of it: a thread started from outside does not run in a 32-bit
// process under qemu's emulation, and an APC runs only once the loader is
// done, too late for the library to see the program's first calls.
// (Created suspended instead, a 32-bit program under Wine has not even been
// mapped yet.)
// Where the launcher cannot read the process's memory (a 32-bit program
// under qemu's emulation: what the system reads and writes there is not the
// emulated memory), it hooks the program's main thread instead (WH_CBT):
// the thread loads the library itself at its first window, and the calls
// before it are neither counted nor failed; the log says "late 1".
#include "sim/fault/FaultBlock.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kNotInjected = 0xFA170001u;

std::string NextToken(const char*& p)
{
    while (*p == ' ' || *p == '\t') ++p;
    std::string token;
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) token.push_back(*p);
        if (*p == '"') ++p;
    } else {
        for (; *p && *p != ' ' && *p != '\t'; ++p) token.push_back(*p);
    }
    return token;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(f, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    const BOOL ok = size != INVALID_FILE_SIZE && ReadFile(f, bytes.data(), size, &got, nullptr) && got == size;
    CloseHandle(f);
    return ok;
}

// What the launcher needs of the program's file.
struct ProgramImage {
    DWORD entryRva = 0;
    DWORD loadLibraryIatRva = 0;  // the import table slot of LoadLibraryA
};

bool ReadProgramImage(const std::string& path, ProgramImage& image, std::string& why)
{
    std::vector<unsigned char> file;
    if (!ReadWholeFile(path, file) || file.size() < sizeof(IMAGE_DOS_HEADER)) return why = "cannot read", false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || file.size() < dos->e_lfanew + sizeof(IMAGE_NT_HEADERS)) {
        return why = "not a program", false;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(file.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
        return why = "not a program of the launcher's word size", false;
    }
    const auto* sections = IMAGE_FIRST_SECTION(nt);
    auto offsetOf = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData) {
                return s.PointerToRawData + (rva - s.VirtualAddress);
            }
        }
        return 0;
    };
    image.entryRva = nt->OptionalHeader.AddressOfEntryPoint;
    if (!image.entryRva) return why = "no entry point", false;

    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (std::size_t d = offsetOf(dir.VirtualAddress); d && d + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= file.size();
         d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(file.data() + d);
        if (!desc->Name) break;
        const std::size_t module = offsetOf(desc->Name);
        if (!module || lstrcmpiA(reinterpret_cast<const char*>(file.data() + module), "KERNEL32.dll") != 0) continue;
        const DWORD namesRva = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
        for (DWORD i = 0;; ++i) {
            const std::size_t at = offsetOf(namesRva + i * sizeof(IMAGE_THUNK_DATA));
            if (!at || at + sizeof(IMAGE_THUNK_DATA) > file.size()) break;
            const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(file.data() + at);
            if (!thunk->u1.AddressOfData) break;
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) continue;
            const std::size_t name = offsetOf(static_cast<DWORD>(thunk->u1.AddressOfData));
            if (name && std::strcmp(reinterpret_cast<const char*>(file.data() + name + 2), "LoadLibraryA") == 0) {
                image.loadLibraryIatRva = desc->FirstThunk + i * sizeof(IMAGE_THUNK_DATA);
            }
        }
    }
    if (!image.loadLibraryIatRva) return why = "does not import LoadLibraryA from KERNEL32.dll", false;
    return true;
}

// Writes the stub, the entry point's own bytes and the library's path into
// the process and the detour over its entry point.
bool Inject(HANDLE process, std::uintptr_t base, const ProgramImage& image, const std::string& library,
            std::string& why)
{
    // The bytes as mapped: relocated, where the image did not get its
    // preferred base.
    unsigned char entryBytes[16];
    WORD magic = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(base), &magic, sizeof magic, nullptr) ||
        magic != IMAGE_DOS_SIGNATURE ||
        !ReadProcessMemory(process, reinterpret_cast<void*>(base + image.entryRva), entryBytes, sizeof entryBytes,
                           nullptr)) {
        return why = "the program's image cannot be read in the process", false;
    }
    const std::uintptr_t entry = base + image.entryRva;
    const std::uintptr_t iatSlot = base + image.loadLibraryIatRva;
    auto* remote = static_cast<unsigned char*>(
        VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (!remote) return why = "no memory in the process", false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(remote);
    const std::uintptr_t saved = at + 256, path = at + 512;

    std::vector<unsigned char> stub, detour;
    auto put = [](std::vector<unsigned char>& v, std::initializer_list<unsigned char> bytes) {
        v.insert(v.end(), bytes);
    };
    auto word = [](std::vector<unsigned char>& v, std::uintptr_t value) {
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        v.insert(v.end(), p, p + sizeof value);
    };
#if defined(__x86_64__)
    put(detour, {0x48, 0xB8}), word(detour, at), put(detour, {0xFF, 0xE0});  // mov rax, stub; jmp rax
    put(stub, {0x51, 0x52, 0x41, 0x50, 0x41, 0x51, 0x56, 0x57});             // push rcx rdx r8 r9 rsi rdi
    put(stub, {0x48, 0x83, 0xEC, 0x28});                                     // sub rsp, 40
    put(stub, {0x48, 0xBE}), word(stub, saved);                              // mov rsi, saved
    put(stub, {0x48, 0xBF}), word(stub, entry);                              // mov rdi, entry
    put(stub, {0x48, 0xB9}), word(stub, 0);                                  // mov rcx, length (below)
    const std::size_t lengthAt = stub.size() - 8;
    put(stub, {0xFC, 0xF3, 0xA4});                                        // cld; rep movsb
    put(stub, {0x48, 0xB9}), word(stub, path);                            // mov rcx, path
    put(stub, {0x48, 0xB8}), word(stub, iatSlot);                         // mov rax, slot
    put(stub, {0xFF, 0x10});                                              // call [rax]
    put(stub, {0x48, 0x83, 0xC4, 0x28});                                  // add rsp, 40
    put(stub, {0x5F, 0x5E, 0x41, 0x59, 0x41, 0x58, 0x5A, 0x59});          // pop rdi rsi r9 r8 rdx rcx
    put(stub, {0x48, 0xB8}), word(stub, entry), put(stub, {0xFF, 0xE0});  // mov rax, entry; jmp rax
#else
    put(detour, {0x68}), word(detour, at), put(detour, {0xC3});  // push stub; ret
    put(stub, {0x60});                                           // pushad
    put(stub, {0xBE}), word(stub, saved);                        // mov esi, saved
    put(stub, {0xBF}), word(stub, entry);                        // mov edi, entry
    put(stub, {0xB9}), word(stub, 0);                            // mov ecx, length (below)
    const std::size_t lengthAt = stub.size() - 4;
    put(stub, {0xFC, 0xF3, 0xA4});                            // cld; rep movsb
    put(stub, {0x68}), word(stub, path);                      // push path
    put(stub, {0xFF, 0x15}), word(stub, iatSlot);             // call [slot]
    put(stub, {0x61});                                        // popad
    put(stub, {0x68}), word(stub, entry), put(stub, {0xC3});  // push entry; ret
#endif
    const std::uintptr_t length = detour.size();
    std::memcpy(stub.data() + lengthAt, &length, sizeof(void*) == 8 ? 8 : 4);

    DWORD old = 0;
    if (!WriteProcessMemory(process, remote, stub.data(), stub.size(), nullptr) ||
        !WriteProcessMemory(process, reinterpret_cast<void*>(saved), entryBytes, detour.size(), nullptr) ||
        !WriteProcessMemory(process, reinterpret_cast<void*>(path), library.c_str(), library.size() + 1, nullptr) ||
        !VirtualProtectEx(process, reinterpret_cast<void*>(entry), detour.size(), PAGE_EXECUTE_READWRITE, &old) ||
        !WriteProcessMemory(process, reinterpret_cast<void*>(entry), detour.data(), detour.size(), nullptr)) {
        return why = "writing into the process failed, error " + std::to_string(GetLastError()), false;
    }
    FlushInstructionCache(process, nullptr, 0);
    return true;
}

// A hook on the program's main thread with the library's procedure, which
// the thread calls, loading the library, at its first window.
HHOOK HookFirstWindow(const std::string& library, DWORD threadId, std::string& why)
{
    // Loaded here too: it finds no shared block for the launcher and stays
    // idle.
    HMODULE module = LoadLibraryA(library.c_str());
    auto proc =
        module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "FaultCbtProc"))) : nullptr;
    HHOOK hook = proc ? SetWindowsHookExA(WH_CBT, proc, module, threadId) : nullptr;
    if (!hook) why = "no hook on the program's thread, error " + std::to_string(GetLastError());
    return hook;
}

void WriteText(const std::string& path, const std::string& text)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

}  // namespace

int main()
{
    const char* p = GetCommandLineA();
    NextToken(p);
    const std::string log = NextToken(p), rules = NextToken(p), program = NextToken(p);
    const std::string rest = p;
    if (log.empty() || rules.empty() || program.empty()) {
        std::fprintf(stderr, "usage: fault_launch LOG RULES PROGRAM [ARGUMENTS]\n");
        return 2;
    }
    char self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string library(self, selfLength);
    library = library.substr(0, library.find_last_of('\\') + 1) + "fault_inject.dll";

    ProgramImage image;
    std::string why;
    if (!ReadProgramImage(program, image, why)) {
        std::fprintf(stderr, "fault_launch: %s: %s\n", program.c_str(), why.c_str());
        return 2;
    }

    std::string commandLine = "\"" + program + "\"" + rest;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &si, &pi)) {
        std::fprintf(stderr, "fault_launch: cannot start %s, error %lu\n", program.c_str(), GetLastError());
        return 2;
    }
    CloseHandle(pi.hThread);
    char blockName[64];
    fault::BlockName(pi.dwProcessId, blockName);
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(fault::Block), blockName);
    auto* block = mapping ? static_cast<fault::Block*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    if (block) lstrcpynA(block->rules, rules == "-" ? "" : rules.c_str(), sizeof block->rules);
    // Named once the block exists: whoever reads the name may open it.
    char header[64];
    std::snprintf(header, sizeof header, "pid %lu thread %lu\n", pi.dwProcessId, pi.dwThreadId);
    WriteText(log, header);

    // The first debug event comes once the image is mapped and before any
    // of its code has run; the launcher stops debugging right there.
    bool injected = false;
    HHOOK hook = nullptr;
    DEBUG_EVENT event{};
    if (block && WaitForDebugEvent(&event, 60000)) {
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            injected = Inject(pi.hProcess, reinterpret_cast<std::uintptr_t>(event.u.CreateProcessInfo.lpBaseOfImage),
                              image, library, why);
            if (!injected) {
                std::fprintf(stderr, "fault_launch: %s; the library comes in at the first window\n", why.c_str());
                hook = HookFirstWindow(library, pi.dwThreadId, why);
                block->late = hook != nullptr;
                injected = hook != nullptr;
            }
        } else {
            why = "the first debug event was " + std::to_string(event.dwDebugEventCode);
        }
        DebugSetProcessKillOnExit(FALSE);
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
        DebugActiveProcessStop(pi.dwProcessId);
    } else {
        why = block ? "no debug event in 60 s" : "no shared block";
    }
    if (!injected) {
        std::fprintf(stderr, "fault_launch: %s\n", why.c_str());
        TerminateProcess(pi.hProcess, kNotInjected);
        WaitForSingleObject(pi.hProcess, INFINITE);
        return static_cast<int>(kNotInjected);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (hook) UnhookWindowsHookEx(hook);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);

    std::string text = header;
    char line[160];
    std::snprintf(line, sizeof line, "attached %ld\nlate %ld\nunknown-rule %ld\n", block->attached, block->late,
                  block->unknownRule);
    text += line;
    const LONG count = block->slotCount < fault::kMaxSlots ? block->slotCount : fault::kMaxSlots;
    for (LONG i = 0; i < count; ++i) {
        const fault::Slot& s = block->slots[i];
        std::snprintf(line, sizeof line, "call %.*s %ld %ld %ld %ld\n", fault::kNameSize, s.name, s.calls, s.failed,
                      s.firstFailed, s.failable);
        text += line;
    }
    std::snprintf(line, sizeof line, "exit 0x%08lX\n", code);
    text += line;
    WriteText(log, text);
    return static_cast<int>(code);
}
