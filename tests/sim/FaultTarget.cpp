// The fault injector's target in its own test (FaultInjectorTest.cpp): a
// program that makes known calls and writes what each answered to OUTPUT,
// so that the test can hold the injector's log against what the calls saw.
//
//   fault_target.exe OUTPUT [abort]     abort: ends by TerminateProcess, code 3
//
// Its first window comes first: where the injector can only come in at the
// first window (sim/README.md), every call below is made after it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

std::uintptr_t StackPointer()
{
    std::uintptr_t sp = 0;
#if defined(__i386__)
    __asm__ volatile("mov %%esp, %0" : "=r"(sp));
#else
    __asm__ volatile("mov %%rsp, %0" : "=r"(sp));
#endif
    return sp;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 2;
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window) return 2;
    // Three calls through the import table, each with its last error and
    // how far the stack pointer moved over it (a 32-bit stdcall function
    // failed without running must still remove its arguments).
    for (int i = 1; i <= 3; ++i) {
        SetLastError(12345);
        const std::uintptr_t before = StackPointer();
        const BOOL ok = SetPropA(window, "FaultTarget", reinterpret_cast<HANDLE>(1));
        const std::uintptr_t after = StackPointer();
        const DWORD error = GetLastError();
        std::fprintf(out, "SetPropA %d %d %lu %ld\n", i, ok ? 1 : 0, error, static_cast<long>(after - before));
    }
    // Two through a pointer found at run time.
    using SetPropFn = BOOL(WINAPI*)(HWND, LPCSTR, HANDLE);
    auto found = reinterpret_cast<SetPropFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetPropA")));
    for (int i = 1; i <= 2 && found; ++i) {
        const BOOL ok = found(window, "FaultTarget", reinterpret_cast<HANDLE>(1));
        std::fprintf(out, "found-SetPropA %d %d\n", i, ok ? 1 : 0);
    }
    // Two posts told apart by their message only.
    for (UINT message : {WM_APP + 1u, WM_APP + 2u}) {
        SetLastError(0);
        const BOOL ok = PostMessageA(window, message, 0, 0);
        std::fprintf(out, "PostMessageA %u %d %lu\n", message, ok ? 1 : 0, GetLastError());
    }
    DestroyWindow(window);
    std::fclose(out);
    // No library is told of an end like this (as with a crash): whatever
    // the injector knows must already be outside the process.
    if (argc > 2 && lstrcmpA(argv[2], "abort") == 0) TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}
