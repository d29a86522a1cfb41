#include "webcam/CameraKeyHook.h"

#include "app/Messages.h"
#include "app/TavrinApp.h"
#include "webcam/CameraKeyFilter.h"

// Sits on the path of every keyboard event of the desktop: classify, post,
// pass on. Nothing here allocates, blocks, sends or asks the firmware; the
// state is read later, when the main window handles the posted message.
// Runs on the hook's own thread, so the main window comes from the handle
// that the main thread publishes, never from its objects.
LRESULT CALLBACK CameraKeyHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (IsCameraKeyEvent(static_cast<std::uint32_t>(wParam), event->scanCode, event->flags)) {
        auto* app = static_cast<CTavrinApp*>(AfxGetApp());
        // The application object carries this flag for the hook to hold
        // around its post; a post never calls back into the hook, so the
        // program's own calls never find it set.
        if (app && !app->m_bHookBusy) {
            app->m_bHookBusy = TRUE;
            // A null window would post into this thread's own queue, where
            // nothing handles it: before the main window exists and after it
            // is gone the press has nothing to show on.
            if (const HWND main = app->m_hMainWindow.load()) PostMessageA(main, WM_CAMERA_KEY, 0, 0);
            app->m_bHookBusy = FALSE;
        }
    }
    // No hook handle: the system ignores it, and only the hook thread has ours.
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}
