#pragma once
#include <windows.h>

#include <utility>

// Owner of one handle, for the kinds that differ only in the function that
// releases them: non-copyable, movable, released exactly once. Release is
// that function itself, so its calling convention (WINAPI on 32-bit) comes
// with its type. EmptyValue is what stands for no handle: 0 for most kinds,
// -1 for those whose creating call fails with INVALID_HANDLE_VALUE.
template <class Handle, auto Release, LONG_PTR EmptyValue = 0> class CScopedHandle {
public:
    CScopedHandle() = default;
    explicit CScopedHandle(Handle handle) : m_handle(handle) {}
    ~CScopedHandle() { Reset(); }
    CScopedHandle(const CScopedHandle&) = delete;
    CScopedHandle& operator=(const CScopedHandle&) = delete;
    CScopedHandle(CScopedHandle&& other) noexcept : m_handle(other.Detach()) {}
    CScopedHandle& operator=(CScopedHandle&& other) noexcept
    {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    static Handle Empty() { return reinterpret_cast<Handle>(EmptyValue); }

    Handle Get() const { return m_handle; }
    bool IsEmpty() const { return m_handle == Empty(); }

    // Owns handle from now on, releasing the handle owned before.
    void Attach(Handle handle)
    {
        const Handle previous = std::exchange(m_handle, handle);
        if (previous != Empty()) Release(previous);
    }
    // Gives the handle up unreleased; the owner is empty afterwards.
    Handle Detach() { return std::exchange(m_handle, Empty()); }
    // Releases the handle now; the owner is empty afterwards.
    void Reset() { Attach(Empty()); }

private:
    Handle m_handle = Empty();
};

// Kinds that have no header of their own.
using CModuleHandle = CScopedHandle<HMODULE, &::FreeLibrary>;
using CHookHandle = CScopedHandle<HHOOK, &::UnhookWindowsHookEx>;
