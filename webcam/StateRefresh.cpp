#include "webcam/StateRefresh.h"

#include "app/TavrinDlg.h"
#include "webcam/AcpiBridge.h"
#include "webcam/Presentation.h"
#include "winlib/WinApp.h"

namespace {
// The record follows AddIcon and RemoveIcon only, never the shell's answer:
// a busy shell at logon can time out an add that it still carries out, and
// deleting on the refusal would take that working icon down until the next
// refresh. If the shell really lacks the icon, the next refresh's modify is
// refused and the repair below adds it again.
// False when the shell refused the add.
bool AddTrayIcon(CTavrinDlg& dialog, const Presentation& view)
{
    dialog.m_trayIcon.AddIcon(dialog.m_hTrayIcon.Get(), view.tooltip);
    return dialog.m_trayIcon.UpdateIcon() != FALSE;
}

void Perform(CTavrinDlg& dialog, TrayAddRetryAction action)
{
    switch (action) {
    case TrayAddRetryAction::None: break;
    // A timer that cannot be set loses this retry only: the next event's
    // refresh asks the shell again.
    case TrayAddRetryAction::SetTimer:
        SetTimer(dialog.m_hWnd, IDT_TRAY_ADD_RETRY, kTrayAddRetryDelayMs, nullptr);
        break;
    case TrayAddRetryAction::KillTimer: KillTimer(dialog.m_hWnd, IDT_TRAY_ADD_RETRY); break;
    }
}
}  // namespace

void OnCameraKey(CTavrinDlg& dialog)
{
    const Presentation view = PresentationFor(AcpiBridge::QueryWebcamState());
    // A sequence already under way goes on undisturbed.
    if (!view.shown) return;

    dialog.m_notifier.LoadSkin(view.skinId);
    // Every press restarts from hidden, even mid-sequence.
    dialog.m_notifier.HidePopup();
    // What this query read, as the skin shows it; not the tray's answer.
    dialog.m_notifier.AnnounceOnShow(view.spoken);
    dialog.m_notifier.ShowPopup();
}

bool RefreshTrayState(CTavrinDlg& dialog)
{
    const Presentation view = PresentationFor(AcpiBridge::QueryWebcamState());
    if (!view.shown) {
        // No icon may stay up on a state that could not be read.
        dialog.m_trayIcon.RemoveIcon(CAppTrayIcon::kIconId);
        dialog.m_hTrayIcon.Reset();
        return false;
    }

    // Same steps whether or not the state changed: the picture is reloaded
    // and the record modified in place every time.
    const HICON picture = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(view.trayIconId));
    // A picture that cannot be had (no memory for it) changes nothing: a
    // modify without one shows a blank icon under the right tooltip. With no
    // icon up yet this counts as a refused add, so it is asked for again.
    if (!picture) return !dialog.m_trayIcon.HasIcon();
    // Released by its owner as every handle is, though a loaded resource
    // icon is shared: the system then refuses the destroy and keeps it.
    dialog.m_hTrayIcon.Reset();
    dialog.m_hTrayIcon.Attach(picture);
    if (!dialog.m_trayIcon.HasIcon()) return !AddTrayIcon(dialog, view);
    // Three modify requests where one would do: each call of the icon set
    // tells the shell at once, and the last sends the whole record again,
    // which puts right a shell that missed one.
    dialog.m_trayIcon.SetIconImage(dialog.m_hTrayIcon.Get());
    dialog.m_trayIcon.SetTooltip(view.tooltip);
    if (dialog.m_trayIcon.UpdateIcon()) return false;

    // The shell refused the whole record: it has lost the icon without
    // saying so (a busy shell at logon, another program's delete). The
    // delete clears one it may hold after all, as a timed-out request can
    // still have been carried out; then the icon is added anew, once.
    dialog.m_trayIcon.RemoveIcon(CAppTrayIcon::kIconId);
    return !AddTrayIcon(dialog, view);
}

// Without the retry a refused add at logon would leave no icon until the
// next key press, resume or unlock, possibly for hours.
void OnWebcamRefresh(CTavrinDlg& dialog)
{
    Perform(dialog, AfterTrayRefresh(dialog.m_trayAddRetry, RefreshTrayState(dialog)));
}

void OnTrayAddRetryTimer(CTavrinDlg& dialog)
{
    Perform(dialog, OnTrayAddRetryTimer(dialog.m_trayAddRetry));
    OnWebcamRefresh(dialog);
}
