/*
 * A probe that the end-to-end driver puts into the running Tavrin process:
 * it sets the work area there (Wine keeps the work area per process) and
 * records the private and timer messages the program's thread retrieves.
 * Test equipment only; the program knows nothing of it.
 *
 *   RigSetWorkArea   thread start routine, given a RECT in this process
 *   RigHeapInUse     thread start routine: the bytes of all busy blocks of
 *                    every heap of the process, as its exit code
 *   RigGetMsgProc    WH_GETMESSAGE hook procedure, logging to
 *                    C:\tavrin-sim\spy.log one line per message:
 *                    "<tick> <message hex> <hwnd hex> <wParam hex> <lParam hex>"
 */
#include <windows.h>

__declspec(dllexport) DWORD WINAPI RigSetWorkArea(LPVOID rect)
{
    return SystemParametersInfoA(SPI_SETWORKAREA, 0, rect, 0) ? 1 : 0;
}

__declspec(dllexport) DWORD WINAPI RigHeapInUse(LPVOID unused)
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps), i;
    DWORD busy = 0;
    (void)unused;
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
    return busy;
}

static int Watched(UINT message)
{
    return message == WM_TIMER || (message >= WM_USER && message < 0x8000);
}

__declspec(dllexport) LRESULT CALLBACK RigGetMsgProc(int code, WPARAM removed, LPARAM lParam)
{
    const MSG* msg = (const MSG*)lParam;
    if (code == HC_ACTION && removed == PM_REMOVE && Watched(msg->message)) {
        char line[128];
        DWORD written;
        HANDLE file = CreateFileA("C:\\tavrin-sim\\spy.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            wsprintfA(line, "%lu %x %Ix %Ix %Ix\r\n", GetTickCount(), msg->message, (ULONG_PTR)msg->hwnd,
                      (ULONG_PTR)msg->wParam, (ULONG_PTR)msg->lParam);
            WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
            CloseHandle(file);
        }
    }
    return CallNextHookEx(NULL, code, removed, lParam);
}
