#pragma once
#include "notifier/TaskbarNotifier.h"
#include "tray/AppTrayIcon.h"
#include "webcam/TrayAddRetry.h"
#include "winlib/Dialog.h"
#include "winlib/GdiObject.h"
#include "winlib/KernelHandle.h"

// The never-visible main window: found by its class by a second start,
// receives every event the program reacts to and owns the tray icon and the
// popup.
class CTavrinDlg : public CDialog {
public:
    CTavrinDlg();
    ~CTavrinDlg() override;

    BOOL OnInitDialog() override;

    // Registers the window for its session's notifications. Refused because
    // terminal services are not up yet, it registers once more when they
    // say they are (WM_SESSION_READY).
    void RegisterSessionNotification();

    CAppTrayIcon m_trayIcon;
    CIconHandle m_hTrayIcon;  // the picture the tray icon shows now
    CTaskbarNotifier m_notifier;
    TrayAddRetry m_trayAddRetry;
    CSharedHandle<HICON> m_hAppIcon;  // resource icon: never destroyed
    BOOL m_bAllowShow = FALSE;        // nothing sets it: the window stays hidden
    // Only while the registration waits for terminal services; the wait is
    // released first.
    CKernelHandle m_hTermSrvReady;
    CWaitHandle m_hTermSrvWait;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    BOOL OnHelpInfo(HELPINFO* info);
    void OnOkOrCancel();
    void OnWindowPosChanging(WINDOWPOS* pos);

    void OnDestroyWindow();
    void OnTaskbarCreated();
    void OnPowerBroadcast(WPARAM event);
    void OnSessionChange(WPARAM event);
    void OnSessionServicesReady();
};
