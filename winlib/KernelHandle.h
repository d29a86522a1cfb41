#pragma once
#include <windows.h>

#include "winlib/ScopedHandle.h"

// Owner of a kernel object handle (thread, event, mutex). Empty is null,
// which is what the calls that create these objects return on failure.
using CKernelHandle = CScopedHandle<HANDLE, &::CloseHandle>;

// Owner of an open file: CreateFile fails with INVALID_HANDLE_VALUE, not null.
using CFileHandle = CScopedHandle<HANDLE, &::CloseHandle, -1>;

// Released by UnregisterWaitEx with INVALID_HANDLE_VALUE, which returns only
// once a callback in progress has finished: none runs after its owner.
inline BOOL WINAPI UnregisterWaitAndFinish(HANDLE wait)
{
    return UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
}

// Owner of a wait registered with RegisterWaitForSingleObject.
using CWaitHandle = CScopedHandle<HANDLE, &UnregisterWaitAndFinish>;
