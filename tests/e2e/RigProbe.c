/*
 * A probe that the end-to-end driver puts into the running Tavrin process:
 * it sets the work area there (Wine keeps the work area per process) and
 * records the private and timer messages the program's thread retrieves.
 * Test equipment only; the program knows nothing of it.
 *
 *   RigGetMsgProc    WH_GETMESSAGE hook procedure, which
 *                    - logs to C:\tavrin-sim\spy.log one line per message:
 *                      "<tick> <message hex> <hwnd hex> <wParam hex> <lParam hex>"
 *                    - on the registered message "TavrinRigSetWorkArea", sets
 *                      the work area to the RECT in C:\tavrin-sim\workarea.bin
 *                      and answers "1" or "0" in C:\tavrin-sim\workarea.done
 *
 * The hook is how the probe gets into the process at all: a thread started
 * from outside does not run in a 32-bit process under qemu's emulation.
 */
#include <windows.h>

static void SetWorkAreaFromFile(void)
{
    RECT rect;
    DWORD read = 0, written = 0;
    BOOL ok = FALSE;
    HANDLE in = CreateFileA("C:\\tavrin-sim\\workarea.bin", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
    if (in != INVALID_HANDLE_VALUE) {
        ok = ReadFile(in, &rect, sizeof rect, &read, NULL) && read == sizeof rect &&
             SystemParametersInfoA(SPI_SETWORKAREA, 0, &rect, 0);
        CloseHandle(in);
    }
    /* Written whole under a temporary name, so the driver never reads half. */
    HANDLE out = CreateFileA("C:\\tavrin-sim\\workarea.tmp", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    if (out != INVALID_HANDLE_VALUE) {
        WriteFile(out, ok ? "1" : "0", 1, &written, NULL);
        CloseHandle(out);
        MoveFileExA("C:\\tavrin-sim\\workarea.tmp", "C:\\tavrin-sim\\workarea.done", MOVEFILE_REPLACE_EXISTING);
    }
}

static int Watched(UINT message)
{
    return message == WM_TIMER || (message >= WM_USER && message < 0x8000);
}

__declspec(dllexport) LRESULT CALLBACK RigGetMsgProc(int code, WPARAM removed, LPARAM lParam)
{
    static UINT setWorkArea;
    const MSG* msg = (const MSG*)lParam;
    if (!setWorkArea) setWorkArea = RegisterWindowMessageA("TavrinRigSetWorkArea");
    if (code == HC_ACTION && removed == PM_REMOVE && setWorkArea && msg->message == setWorkArea) {
        SetWorkAreaFromFile();
    } else if (code == HC_ACTION && removed == PM_REMOVE && Watched(msg->message)) {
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
