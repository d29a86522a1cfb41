#pragma once
#include <windows.h>

// The low-level keyboard hook procedure (WH_KEYBOARD_LL). On the camera key
// going down it posts WM_CAMERA_KEY to the application's main window, as
// published in CTavrinApp::m_hMainWindow, and posts nothing while none is
// published; every event, that one included, goes on to the next hook
// unchanged.
LRESULT CALLBACK CameraKeyHook(int nCode, WPARAM wParam, LPARAM lParam);
