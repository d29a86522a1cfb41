#include "webcam/KeyboardHookThread.h"

#include "winlib/ScopedHandle.h"

#include <new>

namespace {

// Only for a quit message that could not be posted: the loop would never end
// by itself, and the program's exit must not wait for it forever.
constexpr DWORD kUnpostedStopMs = 2000;

// Not the program's 2 MiB (Wine commits it all), nor tiny: other programs' hook and input-method code may run here.
constexpr SIZE_T kStackReservation = 256 * 1024;

// The one message of the hook thread besides the quit message: install the
// hook anew. A thread message: the thread has no window.
constexpr UINT kRenewHook = WM_APP;

// Held by both threads; the one that lets go last frees it. So neither a
// failed wait nor a failed SetEvent can leave the hook thread writing to
// memory (or setting an event) that the starting thread has given up.
struct StartRequest {
    HOOKPROC hook;
    HINSTANCE module;
    CKernelHandle ready;
    HHOOK installed;
    LONG holders;
};

void Release(StartRequest* request)
{
    if (InterlockedDecrement(&request->holders) == 0) delete request;
}

DWORD WINAPI HookThreadMain(LPVOID parameter)
{
    auto* request = static_cast<StartRequest*>(parameter);
    const HOOKPROC proc = request->hook;
    const HINSTANCE module = request->module;
    CHookHandle hook(SetWindowsHookExA(WH_KEYBOARD_LL, proc, module, 0));
    MSG msg;
    // The queue must exist before Stop or Renew can post to it.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    request->installed = hook.Get();
    const bool told = SetEvent(request->ready.Get()) != FALSE;
    Release(request);
    // Unheard, this thread must not keep a hook that start-up does not know
    // of: it ends, and start-up, woken by its end, counts no hook (the next
    // refresh trigger starts it again).
    if (!told || hook.IsEmpty()) return 0;

    // The platform calls the hook from inside GetMessageA; nothing but the
    // quit message and renewals are ever posted here.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd || msg.message != kRenewHook) continue;
        // Windows removes a low-level hook that overruns LowLevelHooksTimeout
        // without a word, and the program cannot find out: so each refresh
        // trigger replaces it. The new one first, then the old one goes (the
        // move removes it); no hook call comes in between, since the platform
        // calls the hook only inside GetMessageA. Refused, the old one stays.
        CHookHandle renewed(SetWindowsHookExA(WH_KEYBOARD_LL, proc, module, 0));
        if (!renewed.IsEmpty()) hook = std::move(renewed);
    }
    return 0;
}

}  // namespace

HHOOK CKeyboardHookThread::Start(HOOKPROC hook, HINSTANCE module)
{
    Stop();
    m_hook = hook;
    m_module = module;
    auto* request = new (std::nothrow) StartRequest{hook, module, CKernelHandle(), nullptr, 2};
    if (!request) return nullptr;
    request->ready.Attach(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    DWORD threadId = 0;
    CKernelHandle thread(request->ready.IsEmpty() ? nullptr
                                                  : CreateThread(nullptr, kStackReservation, &HookThreadMain, request,
                                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId));
    if (thread.IsEmpty()) {
        delete request;
        return nullptr;
    }

    // The thread's own handle is in the wait too: a thread that could not
    // set ready, or was ended from outside, must not hold start-up forever.
    // Only ready means a hook; after a failed wait nothing is known, and the
    // thread is kept for Renew and Stop.
    const HANDLE waits[] = {request->ready.Get(), thread.Get()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    const HHOOK installed = woke == WAIT_OBJECT_0 ? request->installed : nullptr;
    Release(request);
    if (woke != WAIT_FAILED && !installed) {
        // Without a hook the thread ends by itself, at once: not kept, so
        // that Renew starts it anew.
        WaitForSingleObject(thread.Get(), kUnpostedStopMs);
        return nullptr;
    }
    m_thread = std::move(thread);
    m_threadId = threadId;
    return installed;
}

void CKeyboardHookThread::Renew()
{
    if (!m_hook) return;
    if (!m_thread.IsEmpty() && WaitForSingleObject(m_thread.Get(), 0) == WAIT_TIMEOUT) {
        // A refused post loses this trigger only; the next one asks again.
        // Never a second thread beside one that still runs: two hooks
        // would post each press twice.
        PostThreadMessageA(m_threadId, kRenewHook, 0, 0);
        return;
    }
    // No hook could be installed, and its thread has ended: try anew.
    const HOOKPROC hook = m_hook;
    const HINSTANCE module = m_module;
    Start(hook, module);
}

bool CKeyboardHookThread::Stop()
{
    m_hook = nullptr;
    m_module = nullptr;
    if (m_thread.IsEmpty()) return true;
    // No limit once the quit message is posted: the loop only waits for
    // messages, so it ends after the hook call in progress, and a thread left
    // running could read the application object while that is destroyed.
    // Never posted to a thread that has ended (one whose hook could not be
    // installed): there is no loop to end.
    const bool ended = WaitForSingleObject(m_thread.Get(), 0) == WAIT_OBJECT_0;
    const bool posted = !ended && PostThreadMessageA(m_threadId, WM_QUIT, 0, 0) != FALSE;
    const bool gone =
        ended || WaitForSingleObject(m_thread.Get(), posted ? INFINITE : kUnpostedStopMs) == WAIT_OBJECT_0;
    m_thread.Reset();
    m_threadId = 0;
    return gone;
}
