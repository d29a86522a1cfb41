#include "webcam/TrayAddRetry.h"

TrayAddRetryAction AfterTrayRefresh(TrayAddRetry& r, bool addRefused)
{
    if (addRefused && r.m_refusedInARow < kTrayAddRetries) {
        ++r.m_refusedInARow;
        r.m_pending = true;
        return TrayAddRetryAction::SetTimer;
    }
    // Shown, removed on an unreadable state, or refused once too often: no
    // retry waits. The count starts again only once the shell takes a
    // request, so a shell that keeps refusing is not asked every few
    // seconds for the whole run.
    if (!addRefused) r.m_refusedInARow = 0;
    if (!r.m_pending) return TrayAddRetryAction::None;
    r.m_pending = false;
    return TrayAddRetryAction::KillTimer;
}

TrayAddRetryAction OnTrayAddRetryTimer(TrayAddRetry& r)
{
    r.m_pending = false;
    return TrayAddRetryAction::KillTimer;
}
