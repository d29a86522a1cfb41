#pragma once
// What a screen reader hears of a program, taken the way one takes it: the
// screen-reader flag set for the whole session, and an out-of-context
// WinEvent hook in this process that asks each event's accessible object
// for its name.
#include <windows.h>

#include <string>
#include <vector>

namespace rig {

// The screen-reader flag (SPI_SETSCREENREADER), set or cleared as a screen
// reader sets it, for the life of the object; cleared again at the end
// whatever happens in between.
class ScreenReaderFlag {
public:
    explicit ScreenReaderFlag(bool running);
    ~ScreenReaderFlag();
    ScreenReaderFlag(const ScreenReaderFlag&) = delete;
    ScreenReaderFlag& operator=(const ScreenReaderFlag&) = delete;
    // What the system answers now.
    static bool Running();
};

// One event of the watched process, with what the listener saw at once.
struct HeardEvent {
    DWORD event;
    HWND hwnd;
    LONG object;
    LONG child;
    std::string name;  // the accessible object's name; "?" when it could not be asked
    bool visible;      // the event's window was visible
};

// The events a program raises to be announced (an alert, a live region's
// change) and its name changes, from one process, while the object lives.
// Events arrive through this thread's messages: Listen handles them.
class AnnouncementListener {
public:
    explicit AnnouncementListener(DWORD pid);
    ~AnnouncementListener();
    AnnouncementListener(const AnnouncementListener&) = delete;
    AnnouncementListener& operator=(const AnnouncementListener&) = delete;
    bool Active() const { return m_alertHook && m_objectHook; }

    // Handles this thread's messages for at most ms, until until() holds
    // (checked after each); true when it did.
    template <class Until> bool Listen(DWORD ms, Until until)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            Pump();
            if (until()) return true;
            if (GetTickCount() - start >= ms) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        }
    }
    void Listen(DWORD ms)
    {
        Listen(ms, [] { return false; });
    }
    void Pump();

    const std::vector<HeardEvent>& Heard() const { return m_heard; }
    // Only the announcements: alerts and live-region changes.
    std::vector<HeardEvent> Announcements() const;
    static bool IsAnnouncement(DWORD event);
    static std::string Describe(const std::vector<HeardEvent>& events);

private:
    static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object, LONG child, DWORD thread,
                                 DWORD time);

    DWORD m_pid;
    bool m_comInitialised = false;
    HWINEVENTHOOK m_alertHook = nullptr;
    HWINEVENTHOOK m_objectHook = nullptr;
    bool m_inEvent = false;
    std::vector<HeardEvent> m_heard;
};

}  // namespace rig
