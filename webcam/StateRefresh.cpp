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
void AddTrayIcon(CTavrinDlg& dialog, const Presentation& view)
{
    dialog.m_trayIcon.AddIcon(dialog.m_hTrayIcon.Get(), view.tooltip);
    dialog.m_trayIcon.UpdateIcon();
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

void RefreshTrayState(CTavrinDlg& dialog)
{
    const Presentation view = PresentationFor(AcpiBridge::QueryWebcamState());
    if (!view.shown) {
        // No icon may stay up on a state that could not be read.
        dialog.m_trayIcon.RemoveIcon(CAppTrayIcon::kIconId);
        dialog.m_hTrayIcon.Reset();
        return;
    }

    // Same steps whether or not the state changed: the picture is reloaded
    // and the record modified in place every time.
    // Released by its owner as every handle is, though a loaded resource
    // icon is shared: the system then refuses the destroy and keeps it.
    dialog.m_hTrayIcon.Reset();
    dialog.m_hTrayIcon.Attach(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(view.trayIconId)));
    if (!dialog.m_trayIcon.HasIcon()) {
        AddTrayIcon(dialog, view);
        return;
    }
    // Three modify requests where one would do: each call of the icon set
    // tells the shell at once, and the last sends the whole record again,
    // which puts right a shell that missed one.
    dialog.m_trayIcon.SetIconImage(dialog.m_hTrayIcon.Get());
    dialog.m_trayIcon.SetTooltip(view.tooltip);
    if (dialog.m_trayIcon.UpdateIcon()) return;

    // The shell refused the whole record: it has lost the icon without
    // saying so (a busy shell at logon, another program's delete). The
    // delete clears one it may hold after all, as a timed-out request can
    // still have been carried out; then the icon is added anew, once.
    dialog.m_trayIcon.RemoveIcon(CAppTrayIcon::kIconId);
    AddTrayIcon(dialog, view);
}
