#pragma once
#include "winlib/ScopedHandle.h"

#include <windows.h>

// How the announcer reaches the system: the screen-reader flag, the Windows
// version and the entry points it calls, each looked up only when needed, so
// that the program runs where one is missing and loads nothing while no
// screen reader runs. A test puts its own in and sees every call there.
class CAccessibilityEntries {
public:
    CAccessibilityEntries() = default;
    CAccessibilityEntries(const CAccessibilityEntries&) = delete;
    CAccessibilityEntries& operator=(const CAccessibilityEntries&) = delete;
    virtual ~CAccessibilityEntries() = default;

    // SPI_GETSCREENREADER: Narrator, NVDA and JAWS set it while they run.
    virtual bool ScreenReaderRunning();
    virtual bool Windows8OrLater();
    // The function of a system library ("user32.dll", "uiautomationcore.dll",
    // "oleaut32.dll", "ole32.dll"), or null when either is missing. A
    // library is loaded from the system folder when first asked for and kept
    // from then on.
    virtual FARPROC Find(const char* library, const char* function);

private:
    CModuleHandle m_uiAutomationCore;
    CModuleHandle m_oleAut32;
    CModuleHandle m_ole32;
};

// Tells a screen reader what the popup shows, through the first of these that
// the system offers and that takes it: a UI Automation notification (Windows
// 10 version 1709 and later), a live region's change (Windows 8 and later),
// or an alert naming the popup (any Windows). One of them, so each press is
// heard once.
class CPopupAnnouncer {
public:
    CPopupAnnouncer() = default;
    CPopupAnnouncer(const CPopupAnnouncer&) = delete;
    CPopupAnnouncer& operator=(const CPopupAnnouncer&) = delete;

    // The entries used from now on (the system's until a test gives others).
    void UseEntries(CAccessibilityEntries& entries) { m_entries = &entries; }
    bool ScreenReaderRunning() { return m_entries->ScreenReaderRunning(); }
    // popup's window text must be words already: the live region and the
    // alert carry no text of their own, the reader asks the window's name.
    void Announce(HWND popup, const char* words);

private:
    enum class LiveRegion { Untried, Marked, Refused };

    bool RaiseNotification(HWND popup, const wchar_t* words);
    bool RaiseLiveRegionChange(HWND popup);
    bool MarkLiveRegion(HWND popup);
    bool NotifyEvent(DWORD event, HWND popup);

    CAccessibilityEntries m_systemEntries;
    CAccessibilityEntries* m_entries = &m_systemEntries;
    // The mark lasts as long as the window; one refusal is not tried again.
    LiveRegion m_liveRegion = LiveRegion::Untried;
};
