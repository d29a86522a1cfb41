#include "webcam/StateRefresh.h"

#include "app/TavrinDlg.h"
#include "webcam/AcpiBridge.h"
#include "webcam/Presentation.h"
#include "winlib/WinApp.h"

namespace {
constexpr UINT kTrayIconId = 1;
}

void OnCameraKey(CTavrinDlg& dialog)
{
    const Presentation view = PresentationFor(AcpiBridge::QueryWebcamState());
    // A sequence already under way goes on undisturbed.
    if (!view.shown) return;

    dialog.m_notifier.LoadSkin(view.skinId);
    // Every press restarts from hidden, even mid-sequence.
    dialog.m_notifier.HidePopup();
    dialog.m_notifier.ShowPopup();
}

void RefreshTrayState(CTavrinDlg& dialog)
{
    const Presentation view = PresentationFor(AcpiBridge::QueryWebcamState());
    if (!view.shown) {
        // No icon may stay up on a state that could not be read.
        dialog.m_trayIcon.RemoveIcon(kTrayIconId);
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
        dialog.m_trayIcon.AddIcon(dialog.m_hTrayIcon.Get(), view.tooltip);
        dialog.m_trayIcon.UpdateIcon();
    } else {
        // Three modify requests where one would do: each call of the icon set
        // tells the shell at once, and the last sends the whole record again,
        // which puts right a shell that missed one.
        dialog.m_trayIcon.SetIconImage(dialog.m_hTrayIcon.Get());
        dialog.m_trayIcon.SetTooltip(view.tooltip);
        dialog.m_trayIcon.UpdateIcon();
    }
}
