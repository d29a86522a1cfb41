// The library that the launcher (FaultLaunch.cpp) puts into the program
// before its first instruction. It sends every call through the program's
// import address table, and every function the program finds with
// GetProcAddress, through one counter each, and makes the calls that the
// launcher's rules name fail the documented way instead of running them.
// The counts go into the block of memory the launcher shares with it.
//
// A call reaches a per-function thunk, which hands its number to
// FaultDispatch; that asks FaultDecide and then either jumps on to the real
// function with the caller's registers and stack as they were, or returns
// the failure value, removing a stdcall function's arguments itself.
#include "sim/fault/FaultBlock.h"
#include "sim/fault/FaultTable.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Rule {
    char name[fault::kNameSize];
    LONG first;    // the first matching call to fail (1-based)
    LONG last;     // and the last; LONG_MAX for every one after
    int argIndex;  // -1, or only calls whose argument argIndex equals argValue count
    std::uintptr_t argValue;
    bool overrideValue;
    std::uintptr_t value;
    bool overrideError;
    DWORD error;
    volatile LONG matched;
};

struct Target {
    void* real;
    const fault::Failure* failure;
    int rule;  // -1 when no rule names it
};

fault::Block* g_block = nullptr;
Rule g_rules[fault::kMaxRules];
int g_ruleCount = 0;
Target g_targets[fault::kMaxSlots];
unsigned char* g_thunks = nullptr;
constexpr int kThunkSize = 32;
CRITICAL_SECTION g_slotLock;
FARPROC(WINAPI* g_realGetProcAddress)(HMODULE, LPCSTR) = nullptr;

struct Decision {
    void* target;
    std::uintptr_t value;
    std::uintptr_t popBytes;
};

}  // namespace

extern "C" void FaultDispatch();
extern "C" int FaultDecide(unsigned index, const std::uintptr_t* args, Decision* out);

#if defined(__x86_64__)
// In: r10 the function's number, the caller's arguments in rcx, rdx, r8, r9
// and xmm0-3 and on the stack. The saved registers are where FaultDecide
// reads the first four arguments.
__asm__(".text\n"
        ".globl FaultDispatch\n"
        "FaultDispatch:\n"
        "  .intel_syntax noprefix\n"
        "  push r9\n"
        "  push r8\n"
        "  push rdx\n"
        "  push rcx\n"
        "  sub rsp, 0x88\n"
        "  movdqu [rsp+0x20], xmm0\n"
        "  movdqu [rsp+0x30], xmm1\n"
        "  movdqu [rsp+0x40], xmm2\n"
        "  movdqu [rsp+0x50], xmm3\n"
        "  mov rcx, r10\n"
        "  lea rdx, [rsp+0x88]\n"
        "  lea r8, [rsp+0x60]\n"
        "  call FaultDecide\n"
        "  movdqu xmm0, [rsp+0x20]\n"
        "  movdqu xmm1, [rsp+0x30]\n"
        "  movdqu xmm2, [rsp+0x40]\n"
        "  movdqu xmm3, [rsp+0x50]\n"
        "  mov r11, [rsp+0x60]\n"
        "  mov r10, [rsp+0x68]\n"
        "  add rsp, 0x88\n"
        "  pop rcx\n"
        "  pop rdx\n"
        "  pop r8\n"
        "  pop r9\n"
        "  test eax, eax\n"
        "  jz 1f\n"
        "  jmp r11\n"
        "1:\n"
        "  mov rax, r10\n"
        "  ret\n"
        "  .att_syntax prefix\n");
#elif defined(__i386__)
// In: the function's number pushed above the caller's return address.
__asm__(".text\n"
        ".globl _FaultDispatch\n"
        "_FaultDispatch:\n"
        "  .intel_syntax noprefix\n"
        "  push ecx\n"
        "  push edx\n"
        "  sub esp, 12\n"
        "  mov eax, esp\n"
        "  lea ecx, [esp+28]\n"
        "  push eax\n"
        "  push ecx\n"
        "  push dword ptr [esp+28]\n"
        "  call _FaultDecide\n"
        "  add esp, 12\n"
        "  test eax, eax\n"
        "  jz 1f\n"
        "  mov eax, [esp]\n"
        "  add esp, 12\n"
        "  pop edx\n"
        "  pop ecx\n"
        "  mov [esp], eax\n"
        "  ret\n"
        "1:\n"
        "  mov eax, [esp+4]\n"
        "  mov ecx, [esp+8]\n"
        "  add esp, 12\n"
        "  pop edx\n"
        "  mov edx, [esp+8]\n"
        "  lea esp, [esp+ecx+12]\n"
        "  jmp edx\n"
        "  .att_syntax prefix\n");
#endif

extern "C" int FaultDecide(unsigned index, const std::uintptr_t* args, Decision* out)
{
    // The program may read the last error right after this call: passing
    // through, it is the real function's; failing, the documented one.
    const DWORD lastError = GetLastError();
    Target& t = g_targets[index];
    fault::Slot& slot = g_block->slots[index];
    const LONG call = InterlockedIncrement(&slot.calls);
    (void)call;
    if (t.rule >= 0 && t.failure) {
        Rule& r = g_rules[t.rule];
        const bool matches = r.argIndex < 0 || args[r.argIndex] == r.argValue;
        if (matches) {
            const LONG n = InterlockedIncrement(&r.matched);
            if (n >= r.first && n <= r.last) {
                const LONG failed = InterlockedIncrement(&slot.failed);
                if (failed == 1) InterlockedExchange(&slot.firstFailed, call);
                out->value = r.overrideValue ? r.value : t.failure->value;
                out->popBytes = t.failure->stackBytes;
                const DWORD error = r.overrideError ? r.error : t.failure->error;
                SetLastError(error == fault::kKeepError ? lastError : error);
                return 0;
            }
        }
    }
    out->target = t.real;
    SetLastError(lastError);
    return 1;
}

namespace {

// Every function has its thunk: "push number; jmp FaultDispatch" on 32-bit,
// "mov r10, number; mov r11, FaultDispatch; jmp r11" on 64-bit.
void* MakeThunk(int index)
{
    unsigned char* p = g_thunks + index * kThunkSize;
    const std::uintptr_t dispatch = reinterpret_cast<std::uintptr_t>(&FaultDispatch);
#if defined(__x86_64__)
    const std::uint64_t number = static_cast<std::uint64_t>(index);
    p[0] = 0x49, p[1] = 0xBA;
    std::memcpy(p + 2, &number, 8);
    p[10] = 0x49, p[11] = 0xBB;
    std::memcpy(p + 12, &dispatch, 8);
    p[20] = 0x41, p[21] = 0xFF, p[22] = 0xE3;
#else
    const std::uint32_t number = static_cast<std::uint32_t>(index);
    p[0] = 0x68;
    std::memcpy(p + 1, &number, 4);
    p[5] = 0xE9;
    const std::int32_t rel = static_cast<std::int32_t>(dispatch - reinterpret_cast<std::uintptr_t>(p + 10));
    std::memcpy(p + 6, &rel, 4);
#endif
    return p;
}

int FindRule(const char* name)
{
    for (int i = 0; i < g_ruleCount; ++i) {
        if (std::strcmp(g_rules[i].name, name) == 0) return i;
    }
    return -1;
}

// A new slot for a function of this module and name, sent on to real; its
// thunk, or null when the slots are used up.
void* AddSlot(const char* module, const char* name, void* real)
{
    const LONG index = g_block->slotCount;
    if (index >= fault::kMaxSlots) return nullptr;
    fault::Slot& slot = g_block->slots[index];
    std::snprintf(slot.name, sizeof slot.name, "%.20s!%.36s", module, name);
    Target& t = g_targets[index];
    t.real = real;
    t.failure = fault::FindFailure(name);
    t.rule = FindRule(name);
    slot.failable = t.failure != nullptr;
    if (t.rule >= 0 && !t.failure) g_block->unknownRule = 1;
    void* thunk = MakeThunk(index);
    g_block->slotCount = index + 1;  // published once the slot is whole
    return thunk;
}

// A function looked up at run time goes through a thunk of its own, one per
// name, so that it is counted and can be failed like an import.
FARPROC WINAPI CountedGetProcAddress(HMODULE module, LPCSTR name)
{
    FARPROC real = g_realGetProcAddress(module, name);
    if (!real || reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF) return real;
    const DWORD lastError = GetLastError();
    EnterCriticalSection(&g_slotLock);
    void* thunk = nullptr;
    for (LONG i = 0; i < g_block->slotCount && !thunk; ++i) {
        const char* slotName = g_block->slots[i].name;
        if (std::strncmp(slotName, "*!", 2) == 0 && std::strcmp(slotName + 2, name) == 0 && g_targets[i].real == real) {
            thunk = g_thunks + i * kThunkSize;
        }
    }
    if (!thunk) thunk = AddSlot("*", name, reinterpret_cast<void*>(real));
    LeaveCriticalSection(&g_slotLock);
    SetLastError(lastError);
    return thunk ? reinterpret_cast<FARPROC>(thunk) : real;
}

// The next field of text up to sep (cut there), or null at the end.
char* NextField(char*& cursor, char sep)
{
    if (!cursor) return nullptr;
    char* field = cursor;
    char* end = std::strchr(cursor, sep);
    if (end) *end = 0;
    cursor = end ? end + 1 : nullptr;
    return field;
}

std::uintptr_t ParseNumber(const char* text)
{
    return static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 0));
}

// NAME:N:K[:argI=V][:ret=V][:err=V], several joined by ','; each fails the
// Nth matching call of NAME and the next K ('*': every later one).
void ParseRules(const char* text)
{
    char copy[sizeof g_block->rules];
    lstrcpynA(copy, text, sizeof copy);
    char* rules = copy;
    for (char* rule = NextField(rules, ','); rule && g_ruleCount < fault::kMaxRules; rule = NextField(rules, ',')) {
        Rule& r = g_rules[g_ruleCount];
        std::memset(&r, 0, sizeof r);
        r.argIndex = -1;
        r.first = 1;
        r.last = 1;
        int field = 0;
        for (char* f = NextField(rule, ':'); f; f = NextField(rule, ':'), ++field) {
            if (field == 0) {
                lstrcpynA(r.name, f, sizeof r.name);
            } else if (field == 1) {
                r.first = static_cast<LONG>(ParseNumber(f));
                r.last = r.first;
            } else if (field == 2) {
                r.last = std::strcmp(f, "*") == 0 ? LONG_MAX : r.first + static_cast<LONG>(ParseNumber(f));
            } else if (std::strncmp(f, "arg", 3) == 0 && std::strchr(f, '=')) {
                r.argIndex = std::atoi(f + 3);
                r.argValue = ParseNumber(std::strchr(f, '=') + 1);
            } else if (std::strncmp(f, "ret=", 4) == 0) {
                r.overrideValue = true;
                r.value = ParseNumber(f + 4);
            } else if (std::strncmp(f, "err=", 4) == 0) {
                r.overrideError = true;
                r.error = static_cast<DWORD>(ParseNumber(f + 4));
            }
        }
#if defined(__x86_64__)
        // Only the four arguments passed in registers are saved where
        // FaultDecide can read them.
        if (r.argIndex > 3) r.argIndex = -1;
#endif
        if (r.name[0]) ++g_ruleCount;
    }
}

bool IsCode(const void* address)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof info)) return false;
    return (info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

void PatchImports(HMODULE program)
{
    auto* base = reinterpret_cast<unsigned char*>(program);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        const char* module = reinterpret_cast<const char*>(base + d->Name);
        auto* names =
            reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            char ordinal[16];
            const char* name;
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                std::snprintf(ordinal, sizeof ordinal, "#%u", static_cast<unsigned>(IMAGE_ORDINAL(names->u1.Ordinal)));
                name = ordinal;
            } else {
                name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            }
            void* real = reinterpret_cast<void*>(slots->u1.Function);
            // A variable the runtime exports (its stream table, its
            // environment) is imported the same way: it is no call.
            if (!IsCode(real)) continue;
            if (std::strcmp(name, "GetProcAddress") == 0) {
                g_realGetProcAddress = reinterpret_cast<decltype(g_realGetProcAddress)>(real);
                real = reinterpret_cast<void*>(&CountedGetProcAddress);
            }
            void* thunk = AddSlot(module, name, real);
            if (!thunk) return;
            DWORD old = 0;
            if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
                slots->u1.Function = reinterpret_cast<std::uintptr_t>(thunk);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            }
        }
    }
}

// The launcher made the page of the program's entry point writable, to
// put its detour there and take it out again; it was not before.
void RestoreEntryProtection(HMODULE program)
{
    auto* base = reinterpret_cast<unsigned char*>(program);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    DWORD old = 0;
    VirtualProtect(base + nt->OptionalHeader.AddressOfEntryPoint, 16, PAGE_EXECUTE_READ, &old);
}

void Attach()
{
    char name[64];
    fault::BlockName(GetCurrentProcessId(), name);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (!mapping) return;
    // Mapped for the rest of the process's life: the launcher reads it
    // after the process has ended.
    g_block = static_cast<fault::Block*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    if (!g_block) return;
    g_thunks = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, fault::kMaxSlots * kThunkSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (!g_thunks) return;
    InitializeCriticalSection(&g_slotLock);
    ParseRules(g_block->rules);
    HMODULE program = GetModuleHandleA(nullptr);
    PatchImports(program);
    if (!g_block->late) RestoreEntryProtection(program);
    // Rules for functions found at run time can only be checked when found.
    g_block->attached = 1;
}

}  // namespace

// The hook through which the library comes in where the launcher cannot
// write into the process; loading the library was all it was for.
extern "C" __declspec(dllexport) LRESULT CALLBACK FaultCbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        Attach();
    }
    return TRUE;
}
