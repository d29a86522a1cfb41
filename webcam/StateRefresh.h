#pragma once

class CTavrinDlg;

// What the main window does with its two private messages. Each asks the
// firmware itself and presents that answer; nothing is remembered between
// calls and nothing compares with what was shown before.

// WM_CAMERA_KEY: restarts the popup with the skin of the state just read;
// shows nothing when the state cannot be read.
void OnCameraKey(CTavrinDlg& dialog);

// Gives the tray icon the picture and tooltip of the state just read, adding
// it when absent, or removes it when the state cannot be read. True when the
// shell refused an add, or no icon is up and its picture could not be loaded:
// either way nothing shows the state, and it is worth asking again.
bool RefreshTrayState(CTavrinDlg& dialog);

// WM_WEBCAM_REFRESH: that refresh; after an add the shell refused, the main
// window's retry timer asks for one more (TrayAddRetry).
void OnWebcamRefresh(CTavrinDlg& dialog);
// The retry timer fired.
void OnTrayAddRetryTimer(CTavrinDlg& dialog);
