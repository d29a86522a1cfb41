/*
 * A probe that the end-to-end driver puts into the running Tavrin process:
 * it sets the work area there (Wine keeps the work area per process), counts
 * the bytes in use in the process's heaps, and records the private, timer and
 * close messages the program's thread retrieves and the show requests its
 * windows are sent. Test equipment only; the program knows nothing of it.
 *
 *   RigGetMsgProc    WH_GETMESSAGE hook procedure, which
 *                    - logs to C:\tavrin-sim\spy.log one line per message:
 *                      "<tick> <message hex> <hwnd hex> <wParam hex> <lParam hex>"
 *                    - on the registered message "TavrinRigProbe" runs the
 *                      command in wParam with the bytes of
 *                      C:\tavrin-sim\probe.in and answers "<ok> <value>" in
 *                      C:\tavrin-sim\probe.out:
 *                        1  set the work area to the RECT given
 *                        2  the bytes of all busy blocks of every heap
 *                        3  1 when the module named is loaded, else 0
 *   RigCallWndProc   WH_CALLWNDPROC hook procedure, which logs every
 *                    WM_SHOWWINDOW sent to a window of the thread, in the
 *                    same form, before the window handles it
 *
 * The hook is how the probe gets into the process at all: a thread started
 * from outside does not run in a 32-bit process under qemu's emulation.
 */
#include <windows.h>

static BOOL SetWorkArea(const BYTE* in, DWORD size, DWORD* value)
{
    RECT rect;
    if (size != sizeof rect) return FALSE;
    CopyMemory(&rect, in, sizeof rect);
    *value = 0;
    return SystemParametersInfoA(SPI_SETWORKAREA, 0, &rect, 0);
}

static BOOL HeapInUse(DWORD* value)
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps), i;
    DWORD busy = 0;
    if (count > 64) count = 64;
    for (i = 0; i < count; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        if (!HeapLock(heaps[i])) continue;
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    *value = busy;
    return TRUE;
}

static BOOL ModuleLoaded(const BYTE* in, DWORD size, DWORD* value)
{
    char name[MAX_PATH];
    if (size == 0 || size >= sizeof name) return FALSE;
    CopyMemory(name, in, size);
    name[size] = 0;
    *value = GetModuleHandleA(name) != NULL;
    return TRUE;
}

static void RunCommand(WPARAM command)
{
    BYTE in[256];
    DWORD size = 0, value = 0, written = 0;
    BOOL ok = FALSE;
    char answer[32];
    HANDLE file = CreateFileA("C:\\tavrin-sim\\probe.in", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        if (!ReadFile(file, in, sizeof in, &size, NULL)) size = 0;
        CloseHandle(file);
    }
    if (command == 1) ok = SetWorkArea(in, size, &value);
    if (command == 2) ok = HeapInUse(&value);
    if (command == 3) ok = ModuleLoaded(in, size, &value);

    /* Written whole under a temporary name, so the driver never reads half. */
    file = CreateFileA("C:\\tavrin-sim\\probe.tmp", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        wsprintfA(answer, "%d %lu", ok ? 1 : 0, value);
        WriteFile(file, answer, (DWORD)lstrlenA(answer), &written, NULL);
        CloseHandle(file);
        MoveFileExA("C:\\tavrin-sim\\probe.tmp", "C:\\tavrin-sim\\probe.out", MOVEFILE_REPLACE_EXISTING);
    }
}

static int Watched(UINT message)
{
    return message == WM_TIMER || message == WM_CLOSE || (message >= WM_USER && message < 0x8000);
}

static void LogMessage(UINT message, HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    char line[128];
    DWORD written;
    HANDLE file = CreateFileA("C:\\tavrin-sim\\spy.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    wsprintfA(line, "%lu %x %Ix %Ix %Ix\r\n", GetTickCount(), message, (ULONG_PTR)hwnd, (ULONG_PTR)wParam,
              (ULONG_PTR)lParam);
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    CloseHandle(file);
}

__declspec(dllexport) LRESULT CALLBACK RigGetMsgProc(int code, WPARAM removed, LPARAM lParam)
{
    static UINT probeCommand;
    const MSG* msg = (const MSG*)lParam;
    if (!probeCommand) probeCommand = RegisterWindowMessageA("TavrinRigProbe");
    if (code == HC_ACTION && removed == PM_REMOVE && probeCommand && msg->message == probeCommand) {
        RunCommand(msg->wParam);
    } else if (code == HC_ACTION && removed == PM_REMOVE && Watched(msg->message)) {
        LogMessage(msg->message, msg->hwnd, msg->wParam, msg->lParam);
    }
    return CallNextHookEx(NULL, code, removed, lParam);
}

__declspec(dllexport) LRESULT CALLBACK RigCallWndProc(int code, WPARAM sameThread, LPARAM lParam)
{
    const CWPSTRUCT* sent = (const CWPSTRUCT*)lParam;
    if (code == HC_ACTION && sent->message == WM_SHOWWINDOW) {
        LogMessage(sent->message, sent->hwnd, sent->wParam, sent->lParam);
    }
    return CallNextHookEx(NULL, code, sameThread, lParam);
}
