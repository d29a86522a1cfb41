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
        // The flag keeps a call that nests inside the post from posting again.
        if (app && !app->m_bHookBusy) {
            app->m_bHookBusy = TRUE;
            PostMessageA(app->m_hMainWindow.load(), WM_CAMERA_KEY, 0, 0);
            app->m_bHookBusy = FALSE;
        }
    }
    // No hook handle: the system ignores it, and only the hook thread has ours.
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}
