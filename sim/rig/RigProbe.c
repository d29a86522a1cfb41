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
 *                        4  the timing records below, written to
 *                           C:\tavrin-sim\timing.log and then dropped
 *                        5  where the process's memory belongs: the answer
 *                           goes on with its heaps, threads' blocks and
 *                           stacks and process block (see Layout)
 *   RigCallWndProc   WH_CALLWNDPROC hook procedure, which logs every
 *                    WM_SHOWWINDOW sent to a window of the thread, in the
 *                    same form, before the window handles it
 *   RigTimingGetMsgProc, RigTimingCallWndProc
 *                    the same two hooks for the benchmark's timings: they
 *                    keep a record in memory (no file is written while they
 *                    time) of each private and timer message taken, with
 *                    its post time, and of each WM_SHOWWINDOW and
 *                    WM_WINDOWPOSCHANGED sent, with the new size; each on the
 *                    performance counter, the clock of the benchmark and of
 *                    the bridge stand-in's times
 *
 * The hook is how the probe gets into the process at all: a thread started
 * from outside does not run in a 32-bit process under qemu's emulation.
 */
#include <windows.h>

#include <tlhelp32.h>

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

/* "seconds.microseconds" on the performance counter: every process of the
   desktop reads the same clock. */
static void FormatNow(const LARGE_INTEGER* count, char* text)
{
    static LARGE_INTEGER frequency;
    ULONGLONG seconds, micro;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    seconds = (ULONGLONG)count->QuadPart / (ULONGLONG)frequency.QuadPart;
    micro = ((ULONGLONG)count->QuadPart % (ULONGLONG)frequency.QuadPart) * 1000000 / (ULONGLONG)frequency.QuadPart;
    wsprintfA(text, "%lu.%06lu", (unsigned long)seconds, (unsigned long)micro);
}

typedef struct {
    LARGE_INTEGER at;
    char kind; /* 'g' a message taken from the queue, 's' a message sent */
    UINT message;
    HWND hwnd;
    WPARAM wParam;
    DWORD postTime; /* the message's own time stamp (ms, GetTickCount's clock) */
    int cx, cy;     /* WM_WINDOWPOSCHANGED: the new size */
} TimingRecord;

static TimingRecord timing[4096];
static LONG timingCount;

static void Record(char kind, UINT message, HWND hwnd, WPARAM wParam, DWORD postTime, int cx, int cy)
{
    LONG at = InterlockedIncrement(&timingCount) - 1;
    if (at >= (LONG)(sizeof timing / sizeof timing[0])) return;
    QueryPerformanceCounter(&timing[at].at);
    timing[at].kind = kind;
    timing[at].message = message;
    timing[at].hwnd = hwnd;
    timing[at].wParam = wParam;
    timing[at].postTime = postTime;
    timing[at].cx = cx;
    timing[at].cy = cy;
}

/* One line a record: "<s.us> <g|s> <message hex> <hwnd hex> <wParam hex> <post time> <cx> <cy>". */
static BOOL WriteTiming(DWORD* value)
{
    LONG count = timingCount, i;
    DWORD written;
    char line[160], now[32];
    HANDLE file =
        CreateFileA("C:\\tavrin-sim\\timing.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    if (count > (LONG)(sizeof timing / sizeof timing[0])) count = sizeof timing / sizeof timing[0];
    for (i = 0; i < count; ++i) {
        FormatNow(&timing[i].at, now);
        wsprintfA(line, "%s %c %x %Ix %Ix %lu %d %d\r\n", now, timing[i].kind, timing[i].message,
                  (ULONG_PTR)timing[i].hwnd, (ULONG_PTR)timing[i].wParam, timing[i].postTime, timing[i].cx,
                  timing[i].cy);
        WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    }
    CloseHandle(file);
    timingCount = 0;
    *value = (DWORD)count;
    return TRUE;
}

/* Appends " <tag> <hex>" to text while there is room. */
static void Add(char* text, DWORD size, DWORD* used, const char* tag, ULONG_PTR value)
{
    if (*used + 32 < size) *used += (DWORD)wsprintfA(text + *used, " %s %Ix", tag, value);
}

/* The thread environment block's lowest stack address (where the stack's
   allocation begins) and the process block, by their offsets. */
#ifdef _WIN64
#define DEALLOCATION_STACK 0x1478
#define PROCESS_BLOCK 0x60
#else
#define DEALLOCATION_STACK 0xE0C
#define PROCESS_BLOCK 0x30
#endif

typedef struct {
    LONG exitStatus;
    PVOID teb;
    PVOID process, thread;
    ULONG_PTR affinity;
    LONG priority, basePriority;
} ThreadBasic;
typedef LONG(WINAPI* QueryThreadFn)(HANDLE, int, PVOID, ULONG, PULONG);

/* Where the process's memory belongs, read here because another process
   cannot read this one's memory under qemu: "h" an address inside a heap
   (each heap, each of its regions, each of its large blocks), "t" a thread's
   id followed by "b" its block and "s" its stack, "p" the process block. */
static void Layout(char* text, DWORD size, DWORD* value)
{
    HANDLE heaps[32], snapshot;
    DWORD count = GetProcessHeaps(32, heaps), i, used = 0;
    THREADENTRY32 entry;
    QueryThreadFn query =
        (QueryThreadFn)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread");
    if (count > 32) count = 32;
    text[0] = '\0';
    for (i = 0; i < count; ++i) {
        PROCESS_HEAP_ENTRY block;
        Add(text, size, &used, "h", (ULONG_PTR)heaps[i]);
        block.lpData = NULL;
        if (!HeapLock(heaps[i])) continue;
        while (HeapWalk(heaps[i], &block)) {
            if ((block.wFlags & PROCESS_HEAP_REGION) || block.cbData >= 0x10000) {
                Add(text, size, &used, "h", (ULONG_PTR)block.lpData);
            }
        }
        HeapUnlock(heaps[i]);
    }
    snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    entry.dwSize = sizeof entry;
    if (snapshot != INVALID_HANDLE_VALUE && query) {
        BOOL more;
        for (more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            ThreadBasic basic;
            ULONG got = 0;
            HANDLE thread;
            if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
            thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
            if (!thread) continue;
            ZeroMemory(&basic, sizeof basic);
            if (query(thread, 0, &basic, sizeof basic, &got) == 0 && basic.teb) {
                Add(text, size, &used, "t", entry.th32ThreadID);
                Add(text, size, &used, "b", (ULONG_PTR)basic.teb);
                Add(text, size, &used, "s", *(ULONG_PTR*)((BYTE*)basic.teb + DEALLOCATION_STACK));
                Add(text, size, &used, "p", *(ULONG_PTR*)((BYTE*)basic.teb + PROCESS_BLOCK));
            }
            CloseHandle(thread);
        }
    }
    if (snapshot != INVALID_HANDLE_VALUE) CloseHandle(snapshot);
    *value = count;
}

static void RunCommand(WPARAM command)
{
    BYTE in[256];
    DWORD size = 0, value = 0, written = 0;
    BOOL ok = FALSE;
    char answer[32], extra[4096] = "";
    HANDLE file = CreateFileA("C:\\tavrin-sim\\probe.in", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        if (!ReadFile(file, in, sizeof in, &size, NULL)) size = 0;
        CloseHandle(file);
    }
    if (command == 1) ok = SetWorkArea(in, size, &value);
    if (command == 2) ok = HeapInUse(&value);
    if (command == 3) ok = ModuleLoaded(in, size, &value);
    if (command == 4) ok = WriteTiming(&value);
    if (command == 5) {
        Layout(extra, sizeof extra, &value);
        ok = TRUE;
    }

    /* Written whole under a temporary name, so the driver never reads half. */
    file = CreateFileA("C:\\tavrin-sim\\probe.tmp", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        wsprintfA(answer, "%d %lu", ok ? 1 : 0, value);
        WriteFile(file, answer, (DWORD)lstrlenA(answer), &written, NULL);
        WriteFile(file, extra, (DWORD)lstrlenA(extra), &written, NULL);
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

__declspec(dllexport) LRESULT CALLBACK RigTimingGetMsgProc(int code, WPARAM removed, LPARAM lParam)
{
    const MSG* msg = (const MSG*)lParam;
    if (code == HC_ACTION && removed == PM_REMOVE && Watched(msg->message)) {
        Record('g', msg->message, msg->hwnd, msg->wParam, msg->time, 0, 0);
    }
    return CallNextHookEx(NULL, code, removed, lParam);
}

__declspec(dllexport) LRESULT CALLBACK RigTimingCallWndProc(int code, WPARAM sameThread, LPARAM lParam)
{
    const CWPSTRUCT* sent = (const CWPSTRUCT*)lParam;
    if (code == HC_ACTION && sent->message == WM_SHOWWINDOW) {
        Record('s', sent->message, sent->hwnd, sent->wParam, 0, 0, 0);
    } else if (code == HC_ACTION && sent->message == WM_WINDOWPOSCHANGED) {
        const WINDOWPOS* pos = (const WINDOWPOS*)sent->lParam;
        Record('s', sent->message, sent->hwnd, pos->flags, 0, pos->cx, pos->cy);
    }
    return CallNextHookEx(NULL, code, sameThread, lParam);
}
