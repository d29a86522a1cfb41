// Opens the rig's virtual desktop and waits until it is ready: the taskbar
// is there, the work area leaves room for it, and a top-level window can be
// made (the first process of a fresh prefix sometimes cannot). Exit status 0
// when ready.
#include <windows.h>

#include <cstdio>

int main()
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        HWND probe = CreateWindowExA(0, "STATIC", "rig", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        const bool ready =
            FindWindowA("Shell_TrayWnd", nullptr) && work.bottom < GetSystemMetrics(SM_CYSCREEN) && probe;
        if (probe) DestroyWindow(probe);
        if (ready) {
            std::printf("desktop ready: work area (%ld, %ld, %ld, %ld)\n", work.left, work.top, work.right,
                        work.bottom);
            return 0;
        }
        Sleep(100);
    }
    std::printf("desktop not ready after 30 s\n");
    return 1;
}
