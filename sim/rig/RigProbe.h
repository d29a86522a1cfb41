#pragma once
// The driver's side of the probe DLL (RigProbe.c) that goes into a running
// Tavrin process.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/rig/MemoryMap.h"
#include "winlib/ScopedHandle.h"

namespace rig {

// Sets the work area inside the given process, as if the taskbar had moved.
bool SetWorkAreaIn(DWORD pid, const RECT& workArea);

// Whether the module of this file name ("oleacc.dll") is loaded in the
// given process, asked from inside it (a module list read from outside is
// empty for an emulated process): 1 or 0, -1 when the probe could not run.
// The probe stays loaded there.
int ModuleLoadedIn(DWORD pid, const std::string& name);

// The bytes in use in all heaps of the given process, walked from inside
// it; -1 when the probe could not run. The probe stays loaded there.
long long HeapBytesInUse(DWORD pid);

// What the process says of its own memory: its heaps, threads' blocks and
// stacks and process block, read there; false when the probe could not run.
// The probe stays loaded there.
bool LayoutOf(DWORD pid, ProcessLayout& layout);

// A private message that no window of the program handles, for marking a
// point in a thread's queue.
constexpr UINT kRigMarker = WM_APP - 1;

// Records the private, timer and close messages that one thread retrieves,
// from construction to destruction; with showRequests, also every
// WM_SHOWWINDOW its windows are sent (logged before the window handles it).
class MessageSpy {
public:
    explicit MessageSpy(DWORD threadId, bool showRequests = false);
    ~MessageSpy();
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;
    bool Active() const { return !m_hook.IsEmpty() && (!m_wantSent || !m_sentHook.IsEmpty()); }

    struct Entry {
        DWORD tick;
        UINT message;
        HWND hwnd;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Everything recorded so far.
    std::vector<Entry> Entries() const;
    int Count(UINT message, HWND hwnd = nullptr) const;

    // Posts kRigMarker to window (a window of the spied thread) and waits, at
    // most ms, until the thread has taken it: by then every message posted
    // to the thread before it has been handled. False when that did not
    // happen in time or the window is gone. whilePolling runs at every look.
    bool PassMarker(HWND window, DWORD ms, const std::function<void()>& whilePolling = {}) const;
    // Two markers, the second posted once the first is taken: the messages
    // posted before the first and those their handlers posted in turn have
    // all been handled.
    bool Settle(HWND window, DWORD ms, const std::function<void()>& whilePolling = {}) const;

private:
    // In this order, so that the hooks go before their module.
    CModuleHandle m_module;
    CHookHandle m_hook;
    bool m_wantSent = false;
    CHookHandle m_sentHook;
};

// Times, on the performance counter (rig::NowMs's clock), at which one
// thread takes its private and timer messages from the queue, with each
// message's post time, and at which its windows are sent WM_SHOWWINDOW and
// WM_WINDOWPOSCHANGED: from construction until Take. The records stay in the
// program's memory while it is timed, so no file is written on its path.
class TimingSpy {
public:
    explicit TimingSpy(DWORD threadId);
    ~TimingSpy();
    TimingSpy(const TimingSpy&) = delete;
    TimingSpy& operator=(const TimingSpy&) = delete;
    bool Active() const { return !m_taken.IsEmpty() && !m_sent.IsEmpty(); }

    struct Record {
        double ms;  // when taken or sent (rig::NowMs)
        bool sent;  // sent to a window, else taken from the queue
        UINT message;
        HWND hwnd;
        WPARAM wParam;   // WM_WINDOWPOSCHANGED: the WINDOWPOS flags
        DWORD postTime;  // taken: the message's time stamp, ms on GetTickCount's clock
        int cx, cy;      // WM_WINDOWPOSCHANGED: the new size
    };
    // The records so far, in order, from the process pid (whose main thread
    // is the one timed); the next Take starts from none.
    std::vector<Record> Take(DWORD pid) const;

private:
    CModuleHandle m_module;
    CHookHandle m_taken;
    CHookHandle m_sent;
};

}  // namespace rig
