#include "sim/rig/LongRun.h"

#include "app/Messages.h"
#include "sim/rig/PopupTrack.h"
#include "sim/rig/RigProbe.h"

#include <algorithm>

namespace rig {

namespace {

constexpr int kBatch = 25;

class Run {
public:
    Run(const TavrinProcess& process, HWND main, HWND popup, LongRunFigures& figures)
        : m_process(process), m_main(main), m_popup(popup), m_figures(figures), m_log(process.Id())
    {
        // Queries made before the run, such as the start's own refresh.
        m_queries = m_log.Update().calls;
    }

    // Refreshes in batches; each batch sees the other state than the last.
    bool Refreshes(int count)
    {
        for (int done = 0; done < count; done += kBatch) {
            const int n = std::min(kBatch, count - done);
            if (!SetCameraState(m_on ? "off" : "on")) return Fail("the camera state could not be written");
            m_on = !m_on;
            for (int i = 0; i < n; ++i) PostMessageA(m_main, WM_WEBCAM_REFRESH, 0, 0);
            if (!Settle(n, "refreshes")) return false;
        }
        return true;
    }

    // Each press comes while the previous one's popup is still sliding in
    // (a slide-in takes about half a second), at varying points of it.
    bool Presses(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (IsWindowVisible(m_popup)) ++m_figures.pressesWhileShown;
            if (!PressCameraKey(m_on ? "off" : "on")) return Fail("the camera state could not be written");
            m_on = !m_on;
            // One query for the popup, one for the tray.
            if (!Settle(2, "key presses")) return false;
            Sleep(20 + (i * 37) % 200);  // the pace: the next press at another point of the slide
        }
        return true;
    }

    // The popup gone and the tray refreshed to "off": the same condition
    // for both measurements.
    bool Quiet(ProcessResources& into, long long& heap)
    {
        if (!WaitFor(
                10000, [&] { return !IsWindowVisible(m_popup); }, 20))
            return Fail("the popup did not hide");
        m_on = true;
        if (!Refreshes(1)) return false;
        if (!WaitFor(
                8000,
                [&] {
                    auto icons = ShownTrayIcons();
                    return icons.size() == 1 && icons[0].tooltip == "WEBCAM OFF";
                },
                20)) {
            return Fail("the tray did not show WEBCAM OFF");
        }
        Measure(into, heap);
        return true;
    }

    void Measure(ProcessResources& into, long long& heap)
    {
        heap = HeapBytesInUse(m_process.Id());
        into = ResourcesOf(m_process.Handle(), m_process.Id());
    }

    void Finish()
    {
        m_figures.log = m_log.Update();
        m_figures.queries = m_queries;
        m_figures.trayAtEnd = ShownTrayIcons();
    }

private:
    bool Settle(int queries, const char* what)
    {
        m_queries += queries;
        if (WaitFor(
                30000, [&] { return m_log.Update().calls >= m_queries; }, 2))
            return true;
        return Fail(std::string("the queries of the ") + what + " did not all come (" +
                    std::to_string(m_log.Update().calls) + " of " + std::to_string(m_queries) + ")");
    }
    bool Fail(const std::string& what)
    {
        if (m_figures.failure.empty()) m_figures.failure = what;
        return false;
    }

    const TavrinProcess& m_process;
    HWND m_main;
    HWND m_popup;
    LongRunFigures& m_figures;
    BridgeLogFollower m_log;
    int m_queries = 0;
    bool m_on = true;
};

}  // namespace

LongRunFigures RunLong(const TavrinProcess& process, HWND main, HWND popup, const LongRunPlan& plan)
{
    LongRunFigures figures;
    Run run(process, main, popup, figures);
    // Looking changes the process once: the probe's library and thread go
    // in, and the GDI handle table, read from outside, becomes resident
    // (1.5 MiB under Wine). A first look before the warm-up takes that in.
    ProcessResources firstLook;
    long long firstHeap = 0;
    run.Measure(firstLook, firstHeap);
    // Warm-up: whatever the program allocates once (the popup's skin and
    // fonts, the shell's first answers, the loader's caches) is in place.
    if (run.Refreshes(kLongRunWarmUpRefreshes) && run.Presses(kLongRunWarmUpPresses) &&
        run.Quiet(figures.before, figures.heapBefore)) {
        const double start = NowMs();
        if (run.Refreshes(plan.refreshes) && run.Presses(plan.presses)) {
            figures.runSeconds = (NowMs() - start) / 1000;
            run.Quiet(figures.after, figures.heapAfter);
        }
    }
    run.Finish();
    return figures;
}

}  // namespace rig
