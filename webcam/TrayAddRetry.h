#pragma once
// When the shell refuses to add the tray icon (a busy shell at logon times a
// request out after 4 s, and may or may not carry it out), the main window
// asks for one more refresh a little later, a bounded number of times in a
// row. Its one-shot timer exists only while such a refresh is pending: a
// program that is never refused never wakes for it.

#include <cstdint>

// The main window's timer id and the retry's delay and bound. Five retries
// three seconds apart outlast a shell that times out each add after 4 s for
// well over half a minute; after that, the next event's refresh asks again.
constexpr std::uintptr_t IDT_TRAY_ADD_RETRY = 1;
constexpr std::uint32_t kTrayAddRetryDelayMs = 3000;
constexpr int kTrayAddRetries = 5;

struct TrayAddRetry {
    int m_refusedInARow = 0;  // refreshes whose add the shell refused, since the last that was not
    bool m_pending = false;   // the timer is set
};

enum class TrayAddRetryAction {
    None,
    SetTimer,   // (IDT_TRAY_ADD_RETRY, kTrayAddRetryDelayMs), replacing one that runs
    KillTimer,  // IDT_TRAY_ADD_RETRY
};

// After each refresh of the tray icon: addRefused when it asked the shell to
// add the icon and the shell said no.
TrayAddRetryAction AfterTrayRefresh(TrayAddRetry& r, bool addRefused);
// The timer fired: the window kills it (one refresh per expiry) and refreshes.
TrayAddRetryAction OnTrayAddRetryTimer(TrayAddRetry& r);
