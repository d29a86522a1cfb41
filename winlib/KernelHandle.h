#pragma once
#include <windows.h>

#include "winlib/ScopedHandle.h"

// Owner of a kernel object handle (thread, event, mutex). Empty is null,
// which is what the calls that create these objects return on failure.
using CKernelHandle = CScopedHandle<HANDLE, &::CloseHandle>;

// Owner of an open file: CreateFile fails with INVALID_HANDLE_VALUE, not null.
using CFileHandle = CScopedHandle<HANDLE, &::CloseHandle, -1>;
