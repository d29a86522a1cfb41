// Figures, not verdicts: what the keyboard hook costs; Tavrin's memory after
// idle over a minimal hidden program's; how long a key press takes to reach
// the tray and the popup, over a minimal correct program's times; how the
// slide keeps its timing; what the program does while idle; and what a long
// run leaves behind. Runs on the simulated notebook (the same rig as the
// end-to-end tests); nothing here asserts anything.
#include "app/TavrinApp.h"
#include "sim/rig/AnnouncementListener.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/LongRun.h"
#include "sim/rig/PopupTrack.h"
#include "sim/rig/ProcessResources.h"
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"
#include "webcam/CameraKeyHook.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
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
template <class Measured, class Baseline> double ExtraNanosecondsPerCall(Measured measured, Baseline baseline)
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
    events[3] = {0, 3, 0, 0, 0};  // the camera key's scan code, not extended
    auto hook = [&](int i) { CameraKeyHook(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&events[i & 3])); };
    auto next = [&](int i) {
        CallNextHookEx(nullptr, HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&events[i & 3]));
    };
    std::printf("hook, non-camera key, %s: %.1f ns per event beyond the call to the next hook "
                "(median of 400 interleaved batches of 1000 events)\n",
                sizeof(void*) == 8 ? "x86_64 build under 64-bit Wine" : "i686 build under 32-bit Wine",
                ExtraNanosecondsPerCall(hook, next));
}

// A program on the simulated notebook's desktop, with its main window and,
// for Tavrin and the floor, its popup.
using Running = rig::RunningCopy;

HWND WindowOfClass(DWORD pid, const char* wanted, DWORD ms)
{
    HWND found = nullptr;
    rig::WaitFor(ms, [&] {
        for (HWND w : rig::WindowsOfProcess(pid)) {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (lstrcmpA(cls, wanted) == 0) found = w;
        }
        return found != nullptr;
    });
    return found;
}

// A yardstick from bench/, run from the program's folder, beside the bridge.
bool StartYardstick(Running& r, const char* exe, const char* mainClass, bool withPopup)
{
    rig::PrepareNotebook();
    const std::string path = std::string(rig::kAppDir) + exe;
    CopyFileA((std::string(rig::kSimDir) + exe).c_str(), path.c_str(), FALSE);
    r.process = rig::TavrinProcess::StartProgram(path);
    r.main = WindowOfClass(r.process.Id(), mainClass, 15000);
    if (!r.main) return false;
    // The popup comes a moment after the main window.
    rig::WaitFor(withPopup ? 5000 : 0, [&] { return !rig::OwnedWindows(r.main).empty(); });
    auto owned = rig::OwnedWindows(r.main);
    r.popup = owned.empty() ? nullptr : owned[0];
    return !withPopup || r.popup;
}

void StopProgram(Running& r)
{
    if (r.main) PostMessageA(r.main, WM_CLOSE, 0, 0);
    r.process.WaitExit(5000);
    r.process.Stop();
    r.process = {};
}

// ---- Memory after idle, over the baseline --------------------------------

struct Snapshot {
    rig::ProcessResources resources;
    std::map<std::string, DWORD> modules;  // name, mapped size
    int threads = 0;
    // Committed private bytes by the allocation they belong to, the largest
    // first: where the committed figure goes.
    std::vector<std::pair<std::size_t, const void*>> allocations;
};

std::vector<std::pair<std::size_t, const void*>> CommittedAllocations(HANDLE process)
{
    std::map<const void*, std::size_t> byBase;
    MEMORY_BASIC_INFORMATION region{};
    const char* at = nullptr;
    while (VirtualQueryEx(process, at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            byBase[region.AllocationBase] += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    std::vector<std::pair<std::size_t, const void*>> sorted;
    for (const auto& [base, size] : byBase) sorted.emplace_back(size, base);
    std::sort(sorted.rbegin(), sorted.rend());
    return sorted;
}

Snapshot SnapshotOf(const Running& r)
{
    Snapshot s;
    s.resources = rig::ResourcesOf(r.process.Handle(), r.process.Id());
    s.allocations = CommittedAllocations(r.process.Handle());
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, r.process.Id());
    if (modules != INVALID_HANDLE_VALUE) {
        MODULEENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Module32First(modules, &entry); more; more = Module32Next(modules, &entry)) {
            std::string name = entry.szModule;
            for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            s.modules[name] = entry.modBaseSize;
        }
        CloseHandle(modules);
    }
    HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (threads != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
            s.threads += entry.th32OwnerProcessID == r.process.Id();
        }
        CloseHandle(threads);
    }
    return s;
}

constexpr DWORD kIdleMs = 5000;

void Memory()
{
    Running baseline;
    if (!StartYardstick(baseline, "tavrin_baseline.exe", "TavrinBaseline", false)) {
        std::printf("memory: the baseline program did not start\n");
        return;
    }
    Sleep(kIdleMs);
    const Snapshot base = SnapshotOf(baseline);
    StopProgram(baseline);

    Running tavrin;
    if (!rig::StartRunningCopy(tavrin)) {
        std::printf("memory: Tavrin did not start\n");
        return;
    }
    Sleep(kIdleMs);
    const Snapshot mine = SnapshotOf(tavrin);
    StopProgram(tavrin);

    const double kib = 1024.0;
    auto ratio = [](std::size_t a, std::size_t b) { return b ? static_cast<double>(a) / b : 0.0; };
    auto line = [&](const char* who, const Snapshot& s) {
        std::printf("  %-9s private %.0f KiB (committed %.0f KiB), working set %.0f KiB, %zu modules, %d threads\n",
                    who, s.resources.privateBytes / kib, s.resources.committedPrivate / kib,
                    s.resources.workingSet / kib, s.modules.size(), s.threads);
    };
    std::printf("memory after %lu s idle (committed: committed private regions; private: the process counters' "
                "private bytes, under Wine its resident anonymous pages; working set: resident pages):\n",
                kIdleMs / 1000);
    line("baseline:", base);
    line("Tavrin:", mine);
    // Under qemu the resident figures hold the emulator's own pages, the
    // same for both programs, which pull any ratio towards 1.
    std::printf("  Tavrin over baseline: committed private %.2fx (%+.0f KiB)\n",
                ratio(mine.resources.committedPrivate, base.resources.committedPrivate),
                (static_cast<double>(mine.resources.committedPrivate) - base.resources.committedPrivate) / kib);
    std::printf("  %s: private %.2fx, working set %.2fx\n",
                mine.resources.emulated ? "not Tavrin's alone (they count the emulator's pages)" : "also",
                ratio(mine.resources.privateBytes, base.resources.privateBytes),
                ratio(mine.resources.workingSet, base.resources.workingSet));
    auto largest = [&](const char* who, const Snapshot& s) {
        std::printf("  %-9s largest committed private allocations:", who);
        for (std::size_t i = 0; i < s.allocations.size() && i < 8; ++i) {
            std::printf(" %.0f KiB at %p%s", s.allocations[i].first / kib, s.allocations[i].second,
                        i + 1 < s.allocations.size() && i < 7 ? "," : "");
        }
        std::printf(" (%zu allocations)\n", s.allocations.size());
    };
    largest("baseline:", base);
    largest("Tavrin:", mine);
    std::string extra;
    DWORD extraSize = 0;
    for (const auto& [name, size] : mine.modules) {
        if (base.modules.count(name)) continue;
        extra += " " + name;
        extraSize += size;
    }
    std::printf("  modules loaded in Tavrin and not in the baseline (%.0f KiB mapped):%s\n", extraSize / kib,
                extra.c_str());
}

// ---- Latency, over the floor ----------------------------------------------

// From the hardware key event to the tray's tooltip showing the new state.
std::vector<double> KeyToTray(int presses)
{
    std::vector<double> latencies;
    bool on = true;
    for (int i = 0; i < presses; ++i) {
        on = !on;
        const char* want = on ? "WEBCAM ON" : "WEBCAM OFF";
        const double start = rig::NowMs();
        if (!rig::PressCameraKey(on ? "on" : "off")) continue;
        if (rig::WaitFor(
                5000, [&] { return rig::TrayShows(want); }, 1))
            latencies.push_back(rig::NowMs() - start);
        Sleep(200);
    }
    return latencies;
}

// From the hardware key event to the popup's first appearance at the skin's
// size, each press made with the popup hidden.
std::vector<double> KeyToPopup(const Running& r, int presses)
{
    std::vector<double> latencies;
    bool on = true;
    for (int i = 0; i < presses; ++i) {
        if (!rig::WaitFor(
                10000, [&] { return !IsWindowVisible(r.popup); }, 20))
            break;
        on = !on;
        const double start = rig::NowMs();
        if (!rig::PressCameraKey(on ? "on" : "off")) continue;
        auto out = [&] {
            RECT rect;
            GetWindowRect(r.popup, &rect);
            return IsWindowVisible(r.popup) && rect.right - rect.left == rig::kSkinWidth &&
                   rect.bottom - rect.top == rig::kSkinHeight;
        };
        if (rig::WaitFor(5000, out, 1)) latencies.push_back(rig::NowMs() - start);
    }
    return latencies;
}

void PrintOverFloor(const char* what, const std::vector<double>& tavrin, const std::vector<double>& floor)
{
    std::printf("%s: Tavrin median %.1f ms (max %.1f, %zu presses), floor median %.1f ms (max %.1f, %zu presses): "
                "%.2fx the floor\n",
                what, Median(tavrin), Max(tavrin), tavrin.size(), Median(floor), Max(floor), floor.size(),
                Median(floor) > 0 ? Median(tavrin) / Median(floor) : 0.0);
}

struct FloorTimes {
    std::vector<double> tray, popup;
};

FloorTimes MeasureFloor(const char* exe)
{
    Running floor;
    FloorTimes times;
    if (!StartYardstick(floor, exe, "TavrinFloor", true) || !floor.popup) {
        std::printf("latency: %s did not start (main window %p, popup %p)\n", exe, static_cast<void*>(floor.main),
                    static_cast<void*>(floor.popup));
    } else {
        rig::WaitFor(
            8000, [] { return rig::TrayShows("WEBCAM ON"); }, 20);
        times.tray = KeyToTray(10);
        times.popup = KeyToPopup(floor, 10);
    }
    StopProgram(floor);
    return times;
}

void Latency()
{
    const FloorTimes least = MeasureFloor("tavrin_floor.exe");
    const FloorTimes calls = MeasureFloor("tavrin_floor_calls.exe");

    Running tavrin;
    std::vector<double> tavrinTray, tavrinPopup;
    if (rig::StartRunningCopy(tavrin)) {
        rig::WaitFor(
            8000, [] { return rig::TrayShows("WEBCAM ON"); }, 20);
        tavrinTray = KeyToTray(10);
        tavrinPopup = KeyToPopup(tavrin, 5);
    }
    StopProgram(tavrin);
    std::printf("(the tray is polled through the taskbar's tooltips, a few ms per poll)\n");
    std::printf("over the least-work floor (a hook that posts, one bridge query, one window move, one shell "
                "request):\n");
    PrintOverFloor("  key to tray icon update", tavrinTray, least.tray);
    PrintOverFloor("  key to the popup's first appearance", tavrinPopup, least.popup);
    std::printf("over the floor of the calls a correct press makes here (two bridge queries, the popup hidden and "
                "shown, three shell requests), so what Tavrin adds beyond them:\n");
    PrintOverFloor("  key to tray icon update", tavrinTray, calls.tray);
    PrintOverFloor("  key to the popup's first appearance", tavrinPopup, calls.popup);
}

// ---- Tavrin alone ----------------------------------------------------------

void Slide(Running& r)
{
    std::vector<double> slideIn, stay, slideOut;
    for (int i = 0; i < 3; ++i) {
        // The track starts right after the key event: its times count from there.
        if (!rig::PressCameraKey(i % 2 ? "on" : "off")) continue;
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
        slideIn.push_back(arrived - first);
        stay.push_back(left - arrived);
        slideOut.push_back(hidden - left);
    }
    std::printf("slide-in %.0f ms (nominal 488), stay %.0f ms (nominal 3000), slide-out %.0f ms (nominal 488); "
                "medians of %zu sequences; with the 8 ms period clamped to 10 ms, as on Windows, "
                "61 ticks take 610 ms\n",
                Median(slideIn), Median(stay), Median(slideOut), slideIn.size());
}

void Idle(Running& r)
{
    DWORD thread = GetWindowThreadProcessId(r.main, nullptr);
    if (!rig::PressCameraKey("on")) {
        std::printf("idle: no figures, the camera state could not be written\n");
        return;
    }
    // Hidden right after the press is the popup before its sequence, not
    // after: the idle window starts once it has been shown and hidden again.
    const bool shown = rig::WaitFor(
        3000, [&] { return IsWindowVisible(r.popup) != FALSE; }, 1);
    const bool hidden = rig::WaitFor(
        9000, [&] { return !IsWindowVisible(r.popup); }, 20);
    if (!shown) std::printf("idle: the popup did not show within 3 s of the press; idle counted from the press\n");
    if (!hidden) std::printf("idle: the popup was still shown 9 s after the press\n");
    Sleep(500);
    rig::MessageSpy spy(thread);
    FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
    GetProcessTimes(r.process.Handle(), &created, &exited, &kernelBefore, &userBefore);
    Sleep(30000);
    GetProcessTimes(r.process.Handle(), &created, &exited, &kernelAfter, &userAfter);
    auto ticks = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    const double cpuMs = ((ticks(kernelAfter) - ticks(kernelBefore)) + (ticks(userAfter) - ticks(userBefore))) / 1e4;
    std::printf("idle for 30 s after a sequence (popup shown and hidden again): %.1f ms CPU, %d timer messages, "
                "%d private messages%s\n",
                cpuMs, spy.Count(WM_TIMER), static_cast<int>(spy.Entries().size()) - spy.Count(WM_TIMER),
                spy.Active() ? "" : " (message spy not installed)");
}

void LongRun()
{
    Running r;
    if (!rig::StartRunningCopy(r)) {
        std::printf("long run: Tavrin did not start\n");
        return;
    }
    const rig::LongRunPlan plan{10000, 1000};
    const rig::LongRunFigures run = rig::RunLong(r.process, r.main, r.popup, plan);
    const double kib = 1024.0;
    std::printf("long run, %d refreshes and %d presses restarting the popup mid-slide (%d of them found it on "
                "screen), states alternating, %.0f s:%s%s\n",
                plan.refreshes, plan.presses, run.pressesWhileShown, run.runSeconds,
                run.failure.empty() ? "" : " stopped early: ", run.failure.c_str());
    std::printf("  before: %s, heap in use %lld bytes\n", run.before.Describe().c_str(), run.heapBefore);
    std::printf("  after:  %s, heap in use %lld bytes\n", run.after.Describe().c_str(), run.heapAfter);
    std::printf("  growth: private %+.0f KiB, committed %+.0f KiB, working set %+.0f KiB, heap in use %+lld bytes, "
                "handles %+d, GDI objects %+d, windows %+d\n",
                (static_cast<double>(run.after.privateBytes) - run.before.privateBytes) / kib,
                (static_cast<double>(run.after.committedPrivate) - run.before.committedPrivate) / kib,
                (static_cast<double>(run.after.workingSet) - run.before.workingSet) / kib,
                run.heapAfter - run.heapBefore, run.after.handles - run.before.handles,
                run.after.gdiObjects - run.before.gdiObjects, run.after.windows - run.before.windows);
    std::string tray;
    for (const auto& icon : run.trayAtEnd) tray += "[" + icon.tooltip + "]";
    std::printf("  bridge: %d loads, %d releases, %d calls of %d asked for; tray at the end: %s\n", run.log.attaches,
                run.log.detaches, run.log.calls, run.queries, tray.empty() ? "no icon" : tray.c_str());
    StopProgram(r);
}

}  // namespace

// With arguments, only the named parts run: hook, memory, latency, slide
// (with the idle figures) and longrun. "screenreader" runs them with the
// screen-reader flag set, as a screen reader sets it, and clears it at the end.
int main(int argc, char** argv)
{
    std::vector<const char*> parts;
    bool screenReader = false;
    for (int i = 1; i < argc; ++i) {
        if (lstrcmpiA(argv[i], "screenreader") == 0) {
            screenReader = true;
        } else {
            parts.push_back(argv[i]);
        }
    }
    std::optional<rig::ScreenReaderFlag> flag;
    if (screenReader) {
        flag.emplace(true);
        std::printf("with the screen-reader flag set: %s\n", rig::ScreenReaderFlag::Running() ? "yes" : "NOT SET");
    }
    auto wanted = [&](const char* part) {
        if (parts.empty()) return true;
        for (const char* p : parts) {
            if (lstrcmpiA(p, part) == 0) return true;
        }
        return false;
    };
    if (wanted("hook")) HookCost();
    if (wanted("memory")) Memory();
    if (wanted("latency")) Latency();
    if (wanted("slide")) {
        Running r;
        if (!rig::StartRunningCopy(r)) {
            std::printf("could not start Tavrin.exe on the simulated notebook\n");
            return 1;
        }
        Slide(r);
        Idle(r);
        StopProgram(r);
    }
    if (wanted("longrun")) LongRun();
    return 0;
}
