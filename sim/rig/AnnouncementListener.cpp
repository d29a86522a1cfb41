/*
 * Collects the WinEvents of one process and keeps them with the names a screen reader would get.
 * The constructor hooks the events, and the system then delivers them as messages to the thread
 * that set the hooks, so nothing is heard unless that thread runs Pump. Pump leads to OnEvent,
 * which finds the live listener through g_listener, filters, asks for the name and appends to
 * m_heard.
 */
#include "sim/rig/AnnouncementListener.h"

#include <oleacc.h>

#include <cstdio>

namespace rig {

namespace {
// Events come to a plain function; one listener at a time takes them.
AnnouncementListener* g_listener = nullptr;

constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED

std::string NameOf(HWND hwnd, LONG object, LONG child)
{
    IAccessible* accessible = nullptr;
    VARIANT which;
    VariantInit(&which);
    if (FAILED(AccessibleObjectFromEvent(hwnd, object, child, &accessible, &which)) || !accessible) return "?";
    BSTR name = nullptr;
    std::string out = "?";
    if (SUCCEEDED(accessible->get_accName(which, &name))) {
        // A successful call without a name gives an empty string, while "?" is left for a failed
        // one; the loop takes a null BSTR as empty.
        out.clear();
        for (const wchar_t* c = name; c && *c; ++c) out += static_cast<char>(*c);
        SysFreeString(name);
    }
    VariantClear(&which);
    accessible->Release();
    return out;
}
}  // namespace

ScreenReaderFlag::ScreenReaderFlag(bool running)
{
    SystemParametersInfoA(SPI_SETSCREENREADER, running, nullptr, SPIF_SENDCHANGE);
}

ScreenReaderFlag::~ScreenReaderFlag()
{
    SystemParametersInfoA(SPI_SETSCREENREADER, FALSE, nullptr, SPIF_SENDCHANGE);
}

bool ScreenReaderFlag::Running()
{
    BOOL running = FALSE;
    return SystemParametersInfoA(SPI_GETSCREENREADER, 0, &running, 0) && running;
}

AnnouncementListener::AnnouncementListener(DWORD pid) : m_pid(pid)
{
    // A client of accessible objects, as a screen reader is.
    m_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    g_listener = this;
    m_alertHook =
        SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &OnEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
    // The range also covers the event ids between the two, so OnEvent drops those it has no use
    // for; alerts lie far outside it and need their own hook.
    m_objectHook =
        SetWinEventHook(EVENT_OBJECT_NAMECHANGE, kLiveRegionChanged, nullptr, &OnEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
}

AnnouncementListener::~AnnouncementListener()
{
    if (m_objectHook) UnhookWinEvent(m_objectHook);
    if (m_alertHook) UnhookWinEvent(m_alertHook);
    g_listener = nullptr;
    // Only a successful CoInitializeEx, S_FALSE included, is paired with CoUninitialize.
    if (m_comInitialised) CoUninitialize();
}

void AnnouncementListener::Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CALLBACK AnnouncementListener::OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                                            DWORD)
{
    AnnouncementListener* self = g_listener;
    if (!self) return;
    DWORD pid = 0;
    // pid stays 0 for a window that is already gone, so its event is dropped.
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != self->m_pid) return;
    if (event != EVENT_SYSTEM_ALERT && event != EVENT_OBJECT_NAMECHANGE && event != kLiveRegionChanged) return;
    // Asking the object waits for the program, during which another event
    // can come in: that one is kept unnamed rather than asked inside the
    // first's question.
    HeardEvent heard{event, hwnd, object, child, "?", IsWindowVisible(hwnd) != FALSE};
    // An event B that arrives while A is being asked is appended first, with the name "?", and A
    // follows it: m_heard holds the order in which handling ended.
    if (!self->m_inEvent) {
        self->m_inEvent = true;
        heard.name = NameOf(hwnd, object, child);
        self->m_inEvent = false;
    }
    self->m_heard.push_back(heard);
}

bool AnnouncementListener::IsAnnouncement(DWORD event)
{
    return event == EVENT_SYSTEM_ALERT || event == kLiveRegionChanged;
}

std::vector<HeardEvent> AnnouncementListener::Announcements() const
{
    std::vector<HeardEvent> out;
    for (const HeardEvent& e : m_heard) {
        if (IsAnnouncement(e.event)) out.push_back(e);
    }
    return out;
}

std::string AnnouncementListener::Describe(const std::vector<HeardEvent>& events)
{
    std::string out;
    for (const HeardEvent& e : events) {
        char line[160];
        // A name too long for the line is cut off by snprintf.
        std::snprintf(line, sizeof line, "\n  event 0x%lx window %p object %ld child %ld %s \"%s\"", e.event,
                      static_cast<void*>(e.hwnd), e.object, e.child, e.visible ? "visible" : "hidden", e.name.c_str());
        out += line;
    }
    return out.empty() ? " none" : out;
}

}  // namespace rig
