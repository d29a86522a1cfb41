#pragma once

class CTavrinDlg;

// What the main window does with its two private messages. Each asks the
// firmware itself and presents that answer; nothing is remembered between
// calls and nothing compares with what was shown before.

// WM_CAMERA_KEY: restarts the popup with the skin of the state just read;
// shows nothing when the state cannot be read.
void OnCameraKey(CTavrinDlg& dialog);

// WM_WEBCAM_REFRESH: gives the tray icon the picture and tooltip of the state
// just read, adding it when absent, or removes it when the state cannot be
// read.
void RefreshTrayState(CTavrinDlg& dialog);
