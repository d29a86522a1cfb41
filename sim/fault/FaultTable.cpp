#include "sim/fault/FaultTable.h"

#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>

namespace fault {
namespace {

// The bytes a stdcall function removes, from its declared parameters: each
// is passed in whole 4-byte words. The caller removes a cdecl function's.
#if defined(__i386__)
template <class R, class... A> constexpr unsigned StackBytes(R(__stdcall*)(A...))
{
    return (0u + ... + static_cast<unsigned>((sizeof(A) + 3) & ~std::size_t{3}));
}
template <class R, class... A> constexpr unsigned StackBytes(R(__cdecl*)(A...))
{
    return 0;
}
template <class R, class... A> constexpr unsigned StackBytes(R(__cdecl*)(A..., ...))
{
    return 0;
}
#else
template <class F> constexpr unsigned StackBytes(F)
{
    return 0;
}
#endif

// Read from the declaration alone (unevaluated): the library imports none
// of these, so putting it into a program loads no library the program would
// not load itself.
#define FAILS(fn, value, error)                                              \
    {                                                                        \
#fn, (std::uintptr_t)(value), (error), StackBytes(decltype(&::fn){}) \
    }
// A function no header here declares: its stack bytes as documented.
#define FAILS_BYTES(fn, value, error, bytes)           \
    {                                                  \
#fn, (std::uintptr_t)(value), (error), (bytes) \
    }

const Failure kFailures[] = {
    // GDI: out of GDI objects or a bad handle.
    FAILS(BitBlt, FALSE, ERROR_INVALID_HANDLE),
    FAILS(CreateCompatibleDC, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(CreateFontIndirectA, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(DeleteDC, FALSE, ERROR_INVALID_HANDLE),
    FAILS(DeleteObject, FALSE, ERROR_INVALID_HANDLE),
    FAILS(GetObjectA, 0, ERROR_INVALID_HANDLE),
    FAILS(SelectObject, NULL, ERROR_INVALID_HANDLE),
    FAILS(SetBkMode, 0, ERROR_INVALID_PARAMETER),
    FAILS(SetTextColor, CLR_INVALID, ERROR_INVALID_HANDLE),

    // Kernel objects, modules, resources.
    FAILS(CloseHandle, FALSE, ERROR_INVALID_HANDLE),
    FAILS(CreateEventA, NULL, ERROR_NO_SYSTEM_RESOURCES),
    FAILS(OpenEventA, NULL, ERROR_FILE_NOT_FOUND),
    FAILS(CreateMutexA, NULL, ERROR_ACCESS_DENIED),
    FAILS(CreateThread, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(FindResourceA, NULL, ERROR_RESOURCE_NAME_NOT_FOUND),
    FAILS(FreeLibrary, FALSE, ERROR_INVALID_HANDLE),
    FAILS(GetModuleFileNameA, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(GetModuleHandleA, NULL, ERROR_MOD_NOT_FOUND),
    FAILS(GetProcAddress, NULL, ERROR_PROC_NOT_FOUND),
    FAILS(GetSystemDirectoryA, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(LoadLibraryA, NULL, ERROR_MOD_NOT_FOUND),
    FAILS(LoadLibraryExA, NULL, ERROR_MOD_NOT_FOUND),
    FAILS(LoadResource, NULL, ERROR_RESOURCE_DATA_NOT_FOUND),
    FAILS(LockResource, NULL, ERROR_RESOURCE_DATA_NOT_FOUND),
    FAILS(MulDiv, -1, kKeepError),
    FAILS(MultiByteToWideChar, 0, ERROR_NO_UNICODE_TRANSLATION),
    FAILS(SetCurrentDirectoryA, FALSE, ERROR_PATH_NOT_FOUND),
    FAILS(SetDllDirectoryA, FALSE, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(SetEvent, FALSE, ERROR_INVALID_HANDLE),
    FAILS(ResetEvent, FALSE, ERROR_INVALID_HANDLE),
    FAILS(RegisterWaitForSingleObject, FALSE, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(UnregisterWait, FALSE, ERROR_INVALID_HANDLE),
    FAILS(UnregisterWaitEx, FALSE, ERROR_INVALID_HANDLE),
    FAILS(TlsAlloc, TLS_OUT_OF_INDEXES, ERROR_NO_MORE_ITEMS),
    FAILS(TlsFree, FALSE, ERROR_INVALID_PARAMETER),
    FAILS(TlsGetValue, 0, ERROR_INVALID_PARAMETER),
    FAILS(TlsSetValue, FALSE, ERROR_INVALID_PARAMETER),
    FAILS(VerifyVersionInfoA, FALSE, ERROR_INVALID_PARAMETER),
    FAILS(VirtualProtect, FALSE, ERROR_INVALID_ADDRESS),
    FAILS(VirtualQuery, 0, ERROR_INVALID_PARAMETER),
    FAILS(WaitForMultipleObjects, WAIT_FAILED, ERROR_INVALID_HANDLE),
    FAILS(WaitForSingleObject, WAIT_FAILED, ERROR_INVALID_HANDLE),
    FAILS(lstrcatA, NULL, kKeepError),
    FAILS(lstrcpynA, NULL, kKeepError),

    // The C runtime: out of memory, a stream that cannot be written.
    FAILS(malloc, NULL, kKeepError),
    FAILS(calloc, NULL, kKeepError),
    FAILS(realloc, NULL, kKeepError),
    FAILS(fprintf, -1, kKeepError),
    FAILS(vfprintf, -1, kKeepError),
    FAILS(fwrite, 0, kKeepError),
    FAILS(_onexit, NULL, kKeepError),
    FAILS(signal, SIG_ERR, kKeepError),
    FAILS_BYTES(__getmainargs, -1, kKeepError, 0),

    // The shell's icon: its time-out while it is busy.
    FAILS(Shell_NotifyIconA, FALSE, ERROR_TIMEOUT),

    // Windows, messages, timers, hooks: a full desktop heap, atom table or
    // queue, or a window that went away.
    FAILS(BeginPaint, NULL, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(CopyRect, FALSE, ERROR_INVALID_PARAMETER),
    FAILS(CreateDialogIndirectParamA, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(CreateWindowExA, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(DestroyIcon, FALSE, ERROR_INVALID_CURSOR_HANDLE),
    FAILS(DestroyWindow, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(DrawIcon, FALSE, ERROR_INVALID_CURSOR_HANDLE),
    FAILS(DrawTextA, 0, ERROR_INVALID_HANDLE),
    FAILS(FindWindowA, NULL, ERROR_INVALID_PARAMETER),
    FAILS(GetClassInfoA, FALSE, ERROR_CLASS_DOES_NOT_EXIST),
    FAILS(GetClientRect, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(GetCursorPos, FALSE, ERROR_ACCESS_DENIED),
    FAILS(GetDC, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(GetMessageA, -1, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(GetPropA, NULL, kKeepError),
    FAILS(GetSysColorBrush, NULL, kKeepError),
    FAILS(GetSystemMetrics, 0, kKeepError),
    FAILS(GetWindowLongA, 0, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(KillTimer, FALSE, ERROR_INVALID_PARAMETER),
    FAILS(LoadBitmapA, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(LoadCursorA, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(LoadIconA, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(MoveWindow, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(PostMessageA, FALSE, ERROR_NOT_ENOUGH_QUOTA),
    FAILS(PostThreadMessageA, FALSE, ERROR_NOT_ENOUGH_QUOTA),
    FAILS(RedrawWindow, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(RegisterClassA, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(RegisterWindowMessageA, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(ReleaseDC, 0, kKeepError),
    FAILS(RemovePropA, NULL, kKeepError),
    FAILS(SetPropA, FALSE, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(SetRect, FALSE, ERROR_INVALID_PARAMETER),
    FAILS(SetTimer, 0, ERROR_NO_SYSTEM_RESOURCES),
    FAILS(SetWindowLongA, 0, ERROR_INVALID_WINDOW_HANDLE),
#if defined(_WIN64)
    FAILS(GetWindowLongPtrA, 0, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(SetWindowLongPtrA, 0, ERROR_INVALID_WINDOW_HANDLE),
#endif
    FAILS(SetWindowPlacement, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(SetWindowPos, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(SetWindowTextA, FALSE, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(SetWindowsHookExA, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAILS(SystemParametersInfoA, FALSE, ERROR_ACCESS_DENIED),
    FAILS(TrackMouseEvent, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAILS(UnhookWindowsHookEx, FALSE, ERROR_INVALID_HOOK_HANDLE),
    FAILS(UpdateWindow, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    // (window, message, action, change filter status); newer than the headers here.
    FAILS_BYTES(ChangeWindowMessageFilterEx, FALSE, ERROR_ACCESS_DENIED, sizeof(void*) == 4 ? 16 : 0),

    // Sessions: documented to fail so before Remote Desktop Services is up.
    FAILS(WTSRegisterSessionNotification, FALSE, RPC_S_INVALID_BINDING),
    FAILS(WTSUnRegisterSessionNotification, FALSE, RPC_S_INVALID_BINDING),

    // COM and automation, found at run time; an HRESULT sets no last error.
    FAILS(CoInitializeEx, E_OUTOFMEMORY, kKeepError),
    FAILS(CoCreateInstance, E_OUTOFMEMORY, kKeepError),
    FAILS(CoSetProxyBlanket, E_OUTOFMEMORY, kKeepError),
    FAILS(SysAllocString, NULL, kKeepError),
    FAILS(VariantClear, DISP_E_BADVARTYPE, kKeepError),
    FAILS(SafeArrayGetLBound, DISP_E_BADINDEX, kKeepError),
    FAILS(SafeArrayGetUBound, DISP_E_BADINDEX, kKeepError),
    FAILS(SafeArrayAccessData, E_UNEXPECTED, kKeepError),
    FAILS(SafeArrayUnaccessData, E_UNEXPECTED, kKeepError),
    // UI Automation's core: (provider, kind, processing, text, activity id)
    // and (window, provider out).
    FAILS_BYTES(UiaRaiseNotificationEvent, E_FAIL, kKeepError, sizeof(void*) == 4 ? 20 : 0),
    FAILS_BYTES(UiaHostProviderFromHwnd, E_OUTOFMEMORY, kKeepError, sizeof(void*) == 4 ? 8 : 0),
};

}  // namespace

const Failure* FindFailure(const char* name)
{
    for (const Failure& f : kFailures) {
        if (std::strcmp(f.name, name) == 0) return &f;
    }
    return nullptr;
}

}  // namespace fault
