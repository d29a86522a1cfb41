#pragma once
// The driver's side of the probe DLL (RigProbe.c) that goes into a running
// Tavrin process.
#include <windows.h>

#include <string>
#include <vector>

namespace rig {

// Sets the work area inside the given process, as if the taskbar had moved.
bool SetWorkAreaIn(DWORD pid, const RECT& workArea);

// The bytes in use in all heaps of the given process, walked from inside
// it; -1 when the probe could not run. The probe stays loaded there.
long long HeapBytesInUse(DWORD pid);

// Records the private and timer messages that one thread retrieves, from
// construction to destruction.
class MessageSpy {
public:
    explicit MessageSpy(DWORD threadId);
    ~MessageSpy();
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;
    bool Active() const { return m_hook != nullptr; }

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

private:
    HMODULE m_module = nullptr;
    HHOOK m_hook = nullptr;
};

}  // namespace rig
