#pragma once
// The top-level windows of the calling thread, counted: what a test looks at
// to see that a window was not left behind.
#include <windows.h>

inline int ThreadWindows()
{
    int n = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND, LPARAM lp) CALLBACK -> BOOL {
            ++*reinterpret_cast<int*>(lp);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&n));
    return n;
}
