#include "webcam/KeyboardHookThread.h"

namespace {

// Far longer than a loop that only waits needs to see its quit message.
constexpr DWORD kStopMs = 2000;

// Lives on the starting thread's stack until the hook thread has set ready.
struct StartRequest {
    HOOKPROC hook;
    HINSTANCE module;
    HANDLE ready;
    HHOOK installed;
};

DWORD WINAPI HookThreadMain(LPVOID parameter)
{
    auto* request = static_cast<StartRequest*>(parameter);
    const HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, request->hook, request->module, 0);
    MSG msg;
    // The queue must exist before Stop can post the quit message to it.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    request->installed = hook;
    SetEvent(request->ready);
    if (!hook) return 0;

    // The platform calls the hook from inside GetMessageA. Nothing else is
    // posted here except the hook's own post while the program has no main
    // window, which nothing handles.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {}
    UnhookWindowsHookEx(hook);
    return 0;
}

}  // namespace

HHOOK CKeyboardHookThread::Start(HOOKPROC hook, HINSTANCE module)
{
    Stop();
    CKernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (ready.IsEmpty()) return nullptr;
    StartRequest request{hook, module, ready.Get(), nullptr};
    DWORD threadId = 0;
    CKernelHandle thread(CreateThread(nullptr, 0, &HookThreadMain, &request, 0, &threadId));
    if (thread.IsEmpty()) return nullptr;

    // The thread sets ready before anything can go wrong in it; its own
    // handle is in the wait all the same, so that a thread ended from outside
    // cannot hold start-up forever.
    const HANDLE waits[] = {ready.Get(), thread.Get()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    m_thread = std::move(thread);
    m_threadId = threadId;
    return request.installed;
}

bool CKeyboardHookThread::Stop()
{
    if (m_thread.IsEmpty()) return true;
    PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
    const bool ended = WaitForSingleObject(m_thread.Get(), kStopMs) == WAIT_OBJECT_0;
    m_thread.Reset();
    m_threadId = 0;
    return ended;
}
