#pragma once
#include "winlib/KernelHandle.h"

#include <windows.h>

#include <utility>

// A thread that does nothing but own one low-level keyboard hook and run the
// message loop from which the platform calls it. Every key of the desktop
// waits for the hook, so it must not wait for the main thread, which may be
// held up for seconds inside a firmware call.
class CKeyboardHookThread {
public:
    CKeyboardHookThread() = default;
    ~CKeyboardHookThread() { Stop(); }
    CKeyboardHookThread(const CKeyboardHookThread&) = delete;
    CKeyboardHookThread& operator=(const CKeyboardHookThread&) = delete;
    CKeyboardHookThread(CKeyboardHookThread&& other) noexcept
        : m_thread(std::move(other.m_thread)), m_threadId(std::exchange(other.m_threadId, 0)),
          m_hook(std::exchange(other.m_hook, nullptr)), m_module(std::exchange(other.m_module, nullptr))
    {}
    CKeyboardHookThread& operator=(CKeyboardHookThread&& other) noexcept
    {
        if (this != &other) {
            Stop();
            m_thread = std::move(other.m_thread);
            m_threadId = std::exchange(other.m_threadId, 0);
            m_hook = std::exchange(other.m_hook, nullptr);
            m_module = std::exchange(other.m_module, nullptr);
        }
        return *this;
    }

    // Starts the thread and returns once it has installed hook as a
    // WH_KEYBOARD_LL hook of module: the hook's handle, or null when none
    // could be installed (no thread is left then) or the thread's answer
    // could not be waited for (the thread is kept: Renew and Stop reach it).
    HHOOK Start(HOOKPROC hook, HINSTANCE module);
    // Replaces the hook by a new one, on its thread and without waiting for
    // it there; when the thread has ended (no hook could be installed), starts
    // it again. Nothing before the first Start or after Stop.
    void Renew();
    // Ends the thread's loop, after which the thread removes the hook, and
    // waits until the thread has ended; only when the quit message cannot be
    // posted is the wait bounded. True when the thread has ended.
    bool Stop();

    DWORD ThreadId() const { return m_threadId; }

private:
    CKernelHandle m_thread;
    DWORD m_threadId = 0;
    HOOKPROC m_hook = nullptr;  // what Renew installs again
    HINSTANCE m_module = nullptr;
};
