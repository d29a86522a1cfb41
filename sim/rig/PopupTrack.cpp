#include "sim/rig/PopupTrack.h"

#include "sim/rig/TavrinRig.h"

namespace rig {

double NowMs()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000.0 / frequency.QuadPart;
}

std::vector<PopupSample> TrackPopup(HWND popup, DWORD ms)
{
    std::vector<PopupSample> samples;
    const double begin = NowMs();
    auto sample = [&] {
        PopupSample s{NowMs() - begin, IsWindowVisible(popup) != FALSE, {}, GetForegroundWindow()};
        GetWindowRect(popup, &s.rect);
        return s;
    };
    bool shown = false;
    while (NowMs() - begin < ms) {
        samples.push_back(sample());
        if (samples.back().visible && samples.back().Sized()) shown = true;
        if (shown && !samples.back().visible) break;
        Sleep(1);
    }
    // Hiding and the last placing are two calls: the poll may fall
    // between them, and only the placing gives the hidden popup the skin's
    // size again. A popup that still shows is as it is.
    PopupSample last = sample();
    WaitFor(
        1000,
        [&] {
            last = sample();
            return last.visible || last.Sized();
        },
        2);
    samples.push_back(last);
    return samples;
}

}  // namespace rig
