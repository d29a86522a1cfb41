// Figures, not verdicts: what the keyboard hook costs, how long a key press
// takes to reach the tray and the popup, how the slide keeps its timing, and
// what the program does while idle. Runs on the simulated notebook (the
// same rig as the end-to-end tests); nothing here asserts a time.
#include "app/TavrinApp.h"
#include "tests/e2e/Desktop.h"
#include "tests/e2e/PopupTrack.h"
#include "tests/e2e/RigProbe.h"
#include "tests/e2e/TavrinRig.h"
#include "webcam/CameraKeyHook.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The hook reaches the application object; this program has one of its own.
CTavrinApp benchApp;

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Max(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Median over interleaved batches of the time one call of `measured` takes
// beyond one call of `baseline`; interleaving keeps drift out of the figure.
template <class Measured, class Baseline>
double ExtraNanosecondsPerCall(Measured measured, Baseline baseline)
{
    constexpr int kBatch = 1000;
    std::vector<double> extra;
    for (int b = 0; b < 400; ++b) {
        const double t0 = rig::NowMs();
        for (int i = 0; i < kBatch; ++i) measured(i);
        const double t1 = rig::NowMs();
        for (int i = 0; i < kBatch; ++i) baseline(i);
        const double t2 = rig::NowMs();
        extra.push_back(((t1 - t0) - (t2 - t1)) * 1e6 / kBatch);
    }
    return Median(extra);
}

void HookCost()
{
    KBDLLHOOKSTRUCT events[4] = {};
    events[0] = {'A', 0x1E, 0, 0, 0};
    events[1] = {VK_SPACE, 0x39, 0, 0, 0};
    events[2] = {VK_RIGHT, 0x4D, LLKHF_EXTENDED, 0, 0};
    events[3] = {0, 3, 0, 0, 0};   // the camera key's scan code, not extended
    auto hook = [&](int i) {
        CameraKeyHook(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&events[i & 3]));
    };
    auto next = [&](int i) {
        CallNextHookEx(nullptr, HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&events[i & 3]));
    };
    std::printf("hook, non-camera key: %.1f ns per event beyond the call to the next hook "
                "(median of 400 interleaved batches of 1000 events)\n",
                ExtraNanosecondsPerCall(hook, next));
}

struct Running {
    rig::TavrinProcess process;
    HWND main = nullptr;
    HWND popup = nullptr;
};

bool Start(Running& r)
{
    rig::PrepareNotebook();
    r.process = rig::TavrinProcess::Start();
    r.main = r.process.WaitMainWindow(15000);
    if (!r.main || !rig::WaitFor(8000, [&] { return rig::ReadBridgeLog(r.process.Id()).calls >= 1; })) return false;
    auto owned = rig::OwnedWindows(r.main);
    r.popup = owned.empty() ? nullptr : owned[0];
    return r.popup != nullptr;
}

void KeyToTray(Running& r)
{
    std::vector<double> latencies;
    bool on = true;
    for (int i = 0; i < 10; ++i) {
        on = !on;
        const char* want = on ? "WEBCAM ON" : "WEBCAM OFF";
        const double start = rig::NowMs();
        rig::PressCameraKey(on ? "on" : "off");
        if (rig::WaitFor(5000, [&] { return rig::TrayShows(want); }, 1)) latencies.push_back(rig::NowMs() - start);
        Sleep(200);
    }
    std::printf("key to tray icon update: median %.1f ms, max %.1f ms over %zu presses "
                "(polled through the taskbar's tooltips, a few ms per poll)\n",
                Median(latencies), Max(latencies), latencies.size());
    rig::WaitFor(8000, [&] { return !IsWindowVisible(r.popup); }, 20);
}

void Slide(Running& r)
{
    std::vector<double> firstMove, slideIn, stay, slideOut;
    for (int i = 0; i < 3; ++i) {
        // The track starts right after the key event: its times count from there.
        rig::PressCameraKey(i % 2 ? "on" : "off");
        std::vector<rig::PopupSample> samples = rig::TrackPopup(r.popup, 9000);
        double first = -1, arrived = -1, left = -1, hidden = -1;
        int arrival = 1 << 30;
        for (const auto& s : samples) {
            if (s.visible && s.Sized()) arrival = std::min(arrival, static_cast<int>(s.rect.top));
        }
        for (const auto& s : samples) {
            if (!(s.visible && s.Sized())) {
                if (left >= 0 && hidden < 0 && !s.visible) hidden = s.ms;
                continue;
            }
            if (first < 0) first = s.ms;
            if (arrived < 0 && s.rect.top == arrival) arrived = s.ms;
            if (arrived >= 0 && left < 0 && s.rect.top != arrival) left = s.ms;
        }
        if (first < 0 || arrived < 0 || left < 0 || hidden < 0) continue;
        firstMove.push_back(first);
        slideIn.push_back(arrived - first);
        stay.push_back(left - arrived);
        slideOut.push_back(hidden - left);
    }
    std::printf("key to the popup's first move: median %.1f ms\n", Median(firstMove));
    std::printf("slide-in %.0f ms (nominal 488), stay %.0f ms (nominal 3000), slide-out %.0f ms (nominal 488); "
                "medians of %zu sequences; with the 8 ms period clamped to 10 ms, as on Windows, "
                "61 ticks take 610 ms\n",
                Median(slideIn), Median(stay), Median(slideOut), slideIn.size());
}

void Idle(Running& r)
{
    DWORD thread = GetWindowThreadProcessId(r.main, nullptr);
    rig::PressCameraKey("on");
    rig::WaitFor(9000, [&] { return !IsWindowVisible(r.popup); }, 20);
    Sleep(500);
    rig::MessageSpy spy(thread);
    FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
    GetProcessTimes(r.process.Handle(), &created, &exited, &kernelBefore, &userBefore);
    Sleep(30000);
    GetProcessTimes(r.process.Handle(), &created, &exited, &kernelAfter, &userAfter);
    auto ticks = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    const double cpuMs = ((ticks(kernelAfter) - ticks(kernelBefore)) + (ticks(userAfter) - ticks(userBefore))) / 1e4;
    std::printf("idle for 30 s after a sequence: %.1f ms CPU, %d timer messages, %d private messages%s\n", cpuMs,
                spy.Count(WM_TIMER), static_cast<int>(spy.Entries().size()) - spy.Count(WM_TIMER),
                spy.Active() ? "" : " (message spy not installed)");
}

}  // namespace

int main()
{
    HookCost();
    Running r;
    if (!Start(r)) {
        std::printf("could not start Tavrin.exe on the simulated notebook\n");
        return 1;
    }
    KeyToTray(r);
    Slide(r);
    Idle(r);
    r.process.Stop();
    return 0;
}
