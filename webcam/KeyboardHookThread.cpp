#include "webcam/KeyboardHookThread.h"

#include "winlib/ScopedHandle.h"

namespace {

// Only for a quit message that could not be posted: the loop would never end
// by itself, and the program's exit must not wait for it forever.
constexpr DWORD kUnpostedStopMs = 2000;

// Not the program's 2 MiB (Wine commits it all), nor tiny: other programs' hook and input-method code may run here.
constexpr SIZE_T kStackReservation = 256 * 1024;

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
    const CHookHandle hook(SetWindowsHookExA(WH_KEYBOARD_LL, request->hook, request->module, 0));
    MSG msg;
    // The queue must exist before Stop can post the quit message to it.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    request->installed = hook.Get();
    SetEvent(request->ready);
    if (hook.IsEmpty()) return 0;

    // The platform calls the hook from inside GetMessageA; nothing but the
    // quit message is ever posted here.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {}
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
    CKernelHandle thread(CreateThread(nullptr, kStackReservation, &HookThreadMain, &request,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId));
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
    // No limit once the quit message is posted: the loop only waits for
    // messages, so it ends after the hook call in progress, and a thread left
    // running could read the application object while that is destroyed.
    const bool posted = PostThreadMessageA(m_threadId, WM_QUIT, 0, 0) != FALSE;
    const bool ended = WaitForSingleObject(m_thread.Get(), posted ? INFINITE : kUnpostedStopMs) == WAIT_OBJECT_0;
    m_thread.Reset();
    m_threadId = 0;
    return ended;
}
