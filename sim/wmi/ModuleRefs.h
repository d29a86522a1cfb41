#pragma once

#include <windows.h>

// Counts everything that keeps simwmi.dll busy: live objects of any of its
// classes and IClassFactory::LockServer locks. DllCanUnloadNow answers from it.
class ModuleRefs {
public:
    static void Add() { InterlockedIncrement(&s_count); }
    static void Remove() { InterlockedDecrement(&s_count); }
    static bool Idle() { return InterlockedCompareExchange(&s_count, 0, 0) == 0; }

private:
    static inline volatile LONG s_count = 0;
};

// One COM reference count, thread-safe, for objects that may be called from
// any apartment (the DLL is registered with ThreadingModel "Both").
class RefCount {
public:
    ULONG Increment() { return static_cast<ULONG>(InterlockedIncrement(&m_count)); }
    ULONG Decrement() { return static_cast<ULONG>(InterlockedDecrement(&m_count)); }

private:
    volatile LONG m_count = 1;
};
