// Figures, not verdicts: what the keyboard hook costs; Tavrin's memory after
// idle over a minimal hidden program's; how long a key press takes to reach
// the tray and the popup, over a minimal correct program's times; how the
// slide keeps its timing; what the program does while idle; and what a long
// run leaves behind. Runs on the simulated notebook (the same rig as the
// end-to-end tests); nothing here asserts anything.
#include "app/TavrinApp.h"
#include "ExtraCost.h"
#include "sim/rig/AnnouncementListener.h"
#include "sim/rig/Desktop.h"
#include "app/Messages.h"
#include "sim/rig/LongRun.h"
#include "sim/rig/MemoryMap.h"
#include "sim/rig/PopupTrack.h"
#include "sim/rig/ProcessResources.h"
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"
#include "webcam/CameraKeyHook.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The hook reaches the application object; this program has one of its own.
CTavrinApp benchApp;

// Takes its own copy, since sorting must not disturb the caller's order. An even count gives the
// upper of the two middle values, not their mean: {1, 2, 3, 4} reads index 2 and gives 3. No
// values give 0, so a figure of 0 can also mean that nothing was measured.
double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Gives 0 for no values, as Min and Median do, so the printing code can call it without checking;
// dereferencing max_element's result on an empty vector would be undefined.
double Max(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The time one call of `measured` takes beyond one call of `baseline`, from
// interleaved batches: each pair of batches gives one difference per call,
// the two taking turns to run first, so that drift and whatever the first
// of a pair pays for the second both cancel. Also the baseline's own time
// per call (the median batch), to say how large the noise is against.
template <class Measured, class Baseline>
ExtraCost ExtraNanosecondsPerCall(Measured measured, Baseline baseline, double& baselineNs)
{
    // The clock is read around a whole batch rather than around one call, which spreads the cost
    // of reading it over 1000 calls. An even b runs the measured batch first and an odd b the
    // baseline, so over the 400 rounds each goes first 200 times.
    constexpr int kBatch = 1000;
    std::vector<double> extra, base;
    for (int b = 0; b < 400; ++b) {
        double measuredMs = 0, baselineMs = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const double t0 = rig::NowMs();
            if ((b + turn) % 2 == 0) {
                for (int i = 0; i < kBatch; ++i) measured(i);
                measuredMs = rig::NowMs() - t0;
            } else {
                for (int i = 0; i < kBatch; ++i) baseline(i);
                baselineMs = rig::NowMs() - t0;
            }
        }
        // Milliseconds per batch become nanoseconds per call: a batch that took 0.05 ms longer
        // gives 0.05 * 1e6 / 1000 = 50 ns. Negative differences are kept; dropping them would push
        // the result upwards and hide how far the noise reaches.
        extra.push_back((measuredMs - baselineMs) * 1e6 / kBatch);
        base.push_back(baselineMs * 1e6 / kBatch);
    }
    baselineNs = Median(base);
    return ExtraCostOf(extra);
}

void HookCost()
{
    // None of these may count as the camera key, or the figure would include the work of handling
    // a press. The last one comes closest: it has the scan code that TimePresses sends for a
    // press, but lacks the extended flag.
    KBDLLHOOKSTRUCT events[4] = {};
    events[0] = {'A', 0x1E, 0, 0, 0};
    events[1] = {VK_SPACE, 0x39, 0, 0, 0};
    events[2] = {VK_RIGHT, 0x4D, LLKHF_EXTENDED, 0, 0};
    events[3] = {0, 3, 0, 0, 0};  // the camera key's scan code, not extended
    // The index i & 3 walks through the four events in turn, 0, 1, 2, 3, 0 and so on, which works
    // because the array's length is a power of two. Both lambdas use the same sequence, so the
    // events themselves add nothing to the difference.
    auto hook = [&](int i) { CameraKeyHook(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&events[i & 3])); };
    auto next = [&](int i) {
        CallNextHookEx(nullptr, HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&events[i & 3]));
    };
    double nextNs = 0;
    const ExtraCost cost = ExtraNanosecondsPerCall(hook, next, nextNs);
    std::printf("hook, non-camera key, %s: ",
                sizeof(void*) == 8 ? "x86_64 build under 64-bit Wine" : "i686 build under 32-bit Wine");
    // The hook makes the very call it is compared with: a difference whose
    // interval reaches zero says only that the hook's own work is lost in
    // the noise of that call, never that it costs nothing or less.
    if (cost.verdict == ExtraCost::Verdict::Measured) {
        std::printf("%.1f ns per event beyond the call to the next hook (95%% interval %.1f to %.1f)", cost.median,
                    cost.low, cost.high);
    } else if (cost.high > 0) {
        std::printf("below the noise: at most %.1f ns per event beyond the call to the next hook (the difference's "
                    "95%% interval, %.1f to %.1f, reaches zero)",
                    cost.high, cost.low, cost.high);
    } else {
        std::printf("no figure: the call to the next hook alone ran slower than the hook that makes it (the "
                    "difference's 95%% interval, %.1f to %.1f, lies below zero), which only the machine's noise "
                    "does; measure again on a quieter machine",
                    cost.low, cost.high);
    }
    // This is the baseline's own time, printed even when the difference was lost in the noise, so
    // that the reader can judge the interval against the size of the call.
    std::printf("; the call itself %.1f ns (medians of 400 interleaved batches of 1000 events)\n", nextNs);
}

// A program on the simulated notebook's desktop, with its main window and,
// for Tavrin and the floor, its popup.
using Running = rig::RunningCopy;

// Polls the process's windows until one has the wanted class or ms is up, and returns null on a
// timeout. The loop does not stop at the first match, so if several windows share the class, the
// last one listed is returned.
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
    // The notebook is prepared and the program copied into the application's folder before it
    // starts from there. FALSE lets CopyFileA replace a copy left by an earlier run. A false
    // return can leave a started process in r, so callers run StopProgram on the failure path too.
    rig::PrepareNotebook();
    const std::string path = std::string(rig::kAppDir) + exe;
    CopyFileA((std::string(rig::kSimDir) + exe).c_str(), path.c_str(), FALSE);
    r.process = rig::TavrinProcess::StartProgram(path);
    r.main = WindowOfClass(r.process.Id(), mainClass, 15000);
    if (!r.main) return false;
    // The popup comes a moment after the main window.
    rig::WaitFor(withPopup ? 5000 : 0, [&] { return !rig::OwnedWindows(r.main).empty(); });
    // The popup is found by ownership, not by class: the floor creates it with the main window as
    // its owner. The first owned window is taken as the popup, and having none is a failure only
    // when the caller asked for one.
    auto owned = rig::OwnedWindows(r.main);
    r.popup = owned.empty() ? nullptr : owned[0];
    return !withPopup || r.popup;
}

// WM_CLOSE comes first so that the program can leave by its own path; the memory floor, for one,
// removes its tray icon while handling it. The process gets up to 5 s for that before Stop is
// called. Also works after a failed start, when main is still null and no message is posted.
void StopProgram(Running& r)
{
    if (r.main) PostMessageA(r.main, WM_CLOSE, 0, 0);
    r.process.WaitExit(5000);
    r.process.Stop();
    r.process = {};
}

// ---- What each figure was taken on --------------------------------------

// The word size and the way 32-bit Wine ran (tools/internal/i386.sh says
// which in TAVRIN_I386_PATH): every figure is printed with it.
std::string PathOfThisRun()
{
    // The build's word size settles the first case without looking at the environment. For a
    // 32-bit build the variable names the path, and a missing or empty one is reported as unknown.
    if (sizeof(void*) == 8) return "x86_64 build, 64-bit Wine, no emulator";
    char path[32] = {};
    if (!GetEnvironmentVariableA("TAVRIN_I386_PATH", path, sizeof path)) lstrcpyA(path, "unknown");
    return std::string("i686 build, 32-bit Wine on the ") + path + " path";
}

// The machine's load averages (1, 5, 15 minutes), read through Wine's drive
// for the root of the host's files.
std::string Load()
{
    // Wine's Z: drive stands for the host's root, so this reads the host kernel's own figures.
    // Just the first three fields are used: "0.52 0.40 0.31 1/234 5678" becomes "load 0.52 0.40
    // 0.31". Fewer than three fields give the text that says so.
    std::string text = rig::ReadFileText("Z:\\proc\\loadavg");
    std::istringstream fields(text);
    std::string one, five, fifteen;
    if (!(fields >> one >> five >> fifteen)) return "load not read";
    return "load " + one + " " + five + " " + fifteen;
}

// Figures of several runs: the median of all values together, the range of
// the runs' own medians, and the range of all values.
struct Runs {
    // One inner vector for each run, holding that run's values in the order they were taken. A run
    // in which no press was seen in time leaves an empty one.
    std::vector<std::vector<double>> runs;
    // Pools the values without weighting the runs: a run with ten values counts for more in the
    // pooled median than one with six.
    std::vector<double> All() const
    {
        std::vector<double> all;
        for (const auto& r : runs) all.insert(all.end(), r.begin(), r.end());
        return all;
    }
    // An empty run is left out, because Median would turn it into 0 and pull the printed range
    // down to a time that was never measured.
    std::vector<double> Medians() const
    {
        std::vector<double> medians;
        for (const auto& r : runs) {
            if (!r.empty()) medians.push_back(Median(r));
        }
        return medians;
    }
};

double Min(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// ---- Memory after a press and idle, over the baseline and the floor -------

struct Snapshot {
    // Read before the layout probe enters the process, so the totals do not contain what the probe
    // adds.
    rig::ProcessResources resources;
    rig::MemoryMap map;
    std::map<std::string, DWORD> modules;  // name, mapped size
    int threads = 0;
    // Lets the list of allocations tell the main thread's memory from that of other threads.
    DWORD mainThread = 0;
};

// Takes the figures of a program that must still be running. The order matters: resources and
// memory map first, then modules and threads, and the layout probe last. If a toolhelp snapshot
// fails, its part stays empty or zero and the rest is still filled in.
Snapshot SnapshotOf(const Running& r)
{
    Snapshot s;
    s.resources = rig::ResourcesOf(r.process.Handle(), r.process.Id());
    s.map = rig::CommittedMemoryOf(r.process.Handle());
    s.mainThread = r.process.ThreadId();
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, r.process.Id());
    if (modules != INVALID_HANDLE_VALUE) {
        MODULEENTRY32 entry{};
        // The toolhelp calls fail unless dwSize is set beforehand; the thread entry below has the
        // same requirement.
        entry.dwSize = sizeof entry;
        for (BOOL more = Module32First(modules, &entry); more; more = Module32Next(modules, &entry)) {
            std::string name = entry.szModule;
            // Module names are compared between two processes later, and the spelling may differ
            // in case, so they are stored in lower case. The cast to unsigned char is needed
            // because tolower is undefined for negative values.
            for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            s.modules[name] = entry.modBaseSize;
        }
        CloseHandle(modules);
    }
    // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
    // pick out this process's threads by their owner. The comparison adds 1 for a match and 0
    // otherwise.
    HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (threads != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
            s.threads += entry.th32OwnerProcessID == r.process.Id();
        }
        CloseHandle(threads);
    }
    // The probe that reads the layout adds to the process: after the figures.
    rig::ProcessLayout layout;
    rig::LayoutOf(r.process.Id(), layout);
    // Works on the map read earlier instead of reading memory again, which would bring the probe's
    // own pages into the map.
    rig::Attribute(s.map, layout);
    return s;
}

// Keep this a whole number of seconds: the heading prints kIdleMs / 1000 in integer arithmetic, so
// 5500 would be announced as 5 s.
constexpr DWORD kIdleMs = 5000;

// One program to compare, together with what its runs gave. A run that fails to start adds no
// snapshot, so snapshots can be shorter than the number of runs asked for, or empty; code that
// calls back() on it has to check first.
struct MemoryProgram {
    const char* label;
    const char* exe;  // null: Tavrin
    const char* mainClass;
    std::vector<Snapshot> snapshots;
};

// Starts the program, presses the camera key once, waits until the popup
// has been shown and hidden again, then idles and takes the snapshot.
bool MeasureMemory(MemoryProgram& p)
{
    Running r;
    // Every yardstick but the baseline is expected to have a popup. For Tavrin the class is not
    // looked at here, since the rig starts it and fills in the windows.
    const bool started = p.exe ? StartYardstick(r, p.exe, p.mainClass, lstrcmpA(p.mainClass, "TavrinBaseline") != 0)
                               : rig::StartRunningCopy(r);
    if (!started) {
        std::printf("  %s did not start\n", p.label);
        StopProgram(r);
        return false;
    }
    // A program without a popup gets no key press and goes straight to the idle time. For the
    // others both waits are needed: right after the press the popup is still hidden, so waiting
    // for hidden alone would end at once. Polling every 5 ms is fine enough to catch the floor's
    // popup, which stays for about 300 ms.
    if (r.popup && rig::PressCameraKey("off")) {
        rig::WaitFor(
            3000, [&] { return IsWindowVisible(r.popup) != FALSE; }, 5);
        rig::WaitFor(
            9000, [&] { return !IsWindowVisible(r.popup); }, 20);
    }
    Sleep(kIdleMs);
    // Must come before StopProgram, as the snapshot reads the live process.
    p.snapshots.push_back(SnapshotOf(r));
    StopProgram(r);
    return true;
}

void Memory(int runs)
{
    const double kib = 1024.0;
    // The positions are used below: 0 to 2 are the yardsticks Tavrin is divided by, 1 is the floor
    // for the module list, 2 the floor with a hook thread, and 3 Tavrin. Adding or moving an entry
    // means changing those indexes.
    std::vector<MemoryProgram> programs = {
        {"baseline", "tavrin_baseline.exe", "TavrinBaseline", {}},
        {"floor", "tavrin_memory_floor.exe", "TavrinMemoryFloor", {}},
        {"floor+thread", "tavrin_memory_floor_thread.exe", "TavrinMemoryFloor", {}},
        {"Tavrin", nullptr, rig::kMainClass, {}},
    };
    std::printf("memory, %s: committed private bytes (the committed pages of private regions) after one press "
                "and %lu s idle, %d runs, the programs interleaved\n",
                PathOfThisRun().c_str(), kIdleMs / 1000, runs);
    // Each round starts all the programs one after another, so a slow change in the machine's
    // state touches them all instead of falling on one program's runs.
    for (int run = 0; run < runs; ++run) {
        std::printf("  run %d, %s\n", run + 1, Load().c_str());
        for (MemoryProgram& p : programs) MeasureMemory(p);
    }
    // Draws one value from each snapshot of a program. pick returns bytes and the result is in
    // KiB, so callers must not divide again.
    auto committed = [](const MemoryProgram& p, auto pick) {
        std::vector<double> values;
        for (const Snapshot& s : p.snapshots) values.push_back(pick(s) / 1024.0);
        return values;
    };
    auto total = [](const Snapshot& s) { return static_cast<double>(s.resources.committedPrivate); };
    for (const MemoryProgram& p : programs) {
        const auto values = committed(p, total);
        if (values.empty()) continue;
        // The median and range cover all of the program's runs, but the threads, modules, resident
        // and working set figures on the same line are those of its last run.
        const Snapshot& last = p.snapshots.back();
        std::printf("  %-13s %6.0f KiB median (range %.0f-%.0f, %zu runs), %d threads, %zu modules; "
                    "resident anonymous %.0f KiB, working set %.0f KiB%s\n",
                    p.label, Median(values), Min(values), Max(values), values.size(), last.threads, last.modules.size(),
                    last.resources.privateBytes / kib, last.resources.workingSet / kib,
                    last.resources.emulated ? " (both with the emulator's pages)" : "");
    }
    // Compares medians over all runs. With medians of 6000 KiB for Tavrin and 4000 KiB for a
    // yardstick the line reads 1.50x (+2000 KiB). A yardstick without snapshots is skipped, which
    // also avoids dividing by the 0 that Median gives for no values.
    const auto mine = committed(programs[3], total);
    for (int i = 0; i < 3; ++i) {
        const auto other = committed(programs[i], total);
        if (mine.empty() || other.empty()) continue;
        std::printf("  Tavrin over the %-13s %.2fx (%+.0f KiB, medians)\n",
                    (std::string(programs[i].label) + ":").c_str(), Median(mine) / Median(other),
                    Median(mine) - Median(other));
    }

    // Where it goes: each program's committed bytes by kind, then Tavrin's
    // allocations beside the floor's.
    const rig::RegionKind kinds[] = {rig::RegionKind::ThreadStack, rig::RegionKind::ThreadBlock,
                                     rig::RegionKind::ProcessBlock, rig::RegionKind::Heap, rig::RegionKind::Other};
    std::printf("  by kind, KiB (medians):        ");
    for (rig::RegionKind k : kinds) std::printf(" %15s", rig::KindName(k));
    std::printf("\n");
    for (const MemoryProgram& p : programs) {
        if (p.snapshots.empty()) continue;
        std::printf("    %-28s", p.label);
        // The order of kinds fixes the columns, and the heading above runs through the same array,
        // so the two stay aligned. Each cell is a median of its own, so a row need not add up to
        // the program's median total.
        for (rig::RegionKind k : kinds) {
            std::printf(" %15.0f",
                        Median(committed(p, [k](const Snapshot& s) { return static_cast<double>(s.map.Total(k)); })));
        }
        std::printf("\n");
    }
    // Lists the last run's allocations one by one from 64 KiB of committed memory upwards; an
    // allocation of exactly 64 KiB is still listed. Smaller ones are merely counted and summed, so
    // that listed and summed sizes together cover the whole map.
    auto allocations = [&](const MemoryProgram& p) {
        if (p.snapshots.empty()) return;
        const Snapshot& s = p.snapshots.back();
        std::printf("  %s's allocations, last run (KiB committed of KiB reserved, what):\n   ", p.label);
        int shown = 0;
        std::size_t small = 0;
        int smallCount = 0;
        for (const auto& a : s.map.allocations) {
            if (a.committed < 64 * 1024) {
                small += a.committed;
                ++smallCount;
                continue;
            }
            std::string what = rig::KindName(a.kind);
            if (a.threadId) what += a.threadId == s.mainThread ? " (main thread)" : " (another thread)";
            // shown is raised inside the argument: the first entry gets no comma, the later ones
            // do. The test below then sees the new count and breaks the line after every third
            // entry.
            std::printf("%s %.0f of %.0f %s at %p", shown++ ? "," : "", a.committed / kib, a.reserved / kib,
                        what.c_str(), reinterpret_cast<void*>(a.base));
            if (shown % 3 == 0) std::printf("\n   ");
        }
        std::printf("; %d smaller ones, %.0f KiB together\n", smallCount, small / kib);
    };
    // The floor with a hook thread is set beside Tavrin here, while the module list below uses the
    // floor without one.
    allocations(programs[2]);
    allocations(programs[3]);
    if (!programs[1].snapshots.empty() && !programs[3].snapshots.empty()) {
        const Snapshot& floor = programs[1].snapshots.back();
        const Snapshot& tavrin = programs[3].snapshots.back();
        std::string extra;
        DWORD extraSize = 0;
        // Names match because SnapshotOf stored them in lower case. The sum is of mapped image
        // sizes, which are not part of the committed private figures above, so it must not be
        // added to them.
        for (const auto& [name, size] : tavrin.modules) {
            if (floor.modules.count(name)) continue;
            extra += " " + name;
            extraSize += size;
        }
        std::printf("  modules loaded in Tavrin and not in the floor (%.0f KiB mapped, not private):%s\n",
                    extraSize / kib, extra.empty() ? " none" : extra.c_str());
    }
}

// ---- Latency, over the floor ----------------------------------------------

// From the hardware key event to the tray's tooltip showing the new state.
std::vector<double> KeyToTray(int presses)
{
    // A press whose tooltip does not change within 5 s is left out rather than recorded as 5000
    // ms, so the result can hold fewer values than presses.
    std::vector<double> latencies;
    // Assumes that the tray shows the camera as on at the start; MeasureLatency waits for that.
    // The first press then asks for off, and each one after it for the opposite state, because a
    // tooltip that already had the wanted text would end the wait at once.
    bool on = true;
    for (int i = 0; i < presses; ++i) {
        on = !on;
        const char* want = on ? "WEBCAM ON" : "WEBCAM OFF";
        const double start = rig::NowMs();
        if (!rig::PressCameraKey(on ? "on" : "off")) continue;
        if (rig::WaitFor(
                5000, [&] { return rig::TrayShows(want); }, 1))
            latencies.push_back(rig::NowMs() - start);
        // Leaves time between presses. It comes after the latency has been stored, so it is not
        // part of any figure.
        Sleep(200);
    }
    return latencies;
}

// Visible alone is not enough: a popup on screen at any other size is not counted as out. The size
// must match the skin exactly, in width and height.
bool PopupOut(HWND popup)
{
    RECT rect;
    GetWindowRect(popup, &rect);
    return IsWindowVisible(popup) && rect.right - rect.left == rig::kSkinWidth &&
           rect.bottom - rect.top == rig::kSkinHeight;
}

// From the hardware key event to the popup's first appearance at the skin's
// size, each press made with the popup hidden.
std::vector<double> KeyToPopup(const Running& r, int presses)
{
    // Starts from the camera being on, like KeyToTray, which leaves it so after an even number of
    // successful presses. The wait at the top of the loop also lets the popup from the last tray
    // press go away; with it still on screen, PopupOut would be true at once and the latency close
    // to zero. If it does not hide within 10 s, the remaining presses are given up.
    std::vector<double> latencies;
    bool on = true;
    for (int i = 0; i < presses; ++i) {
        if (!rig::WaitFor(
                10000, [&] { return !IsWindowVisible(r.popup); }, 20))
            break;
        on = !on;
        const double start = rig::NowMs();
        if (!rig::PressCameraKey(on ? "on" : "off")) continue;
        if (rig::WaitFor(
                5000, [&] { return PopupOut(r.popup); }, 1))
            latencies.push_back(rig::NowMs() - start);
    }
    return latencies;
}

// Both members get one entry from each program start that succeeded, in the same order, so the
// same index in tray and popup means the same run.
struct LatencyRuns {
    Runs tray, popup;
};

void MeasureLatency(const char* exe, int trayPresses, int popupPresses, LatencyRuns& into)
{
    Running r;
    const bool started = exe ? StartYardstick(r, exe, "TavrinFloor", true) : rig::StartRunningCopy(r);
    if (!started || !r.popup) {
        std::printf("  latency: %s did not start (main window %p, popup %p)\n", exe ? exe : "Tavrin",
                    static_cast<void*>(r.main), static_cast<void*>(r.popup));
    } else {
        // KeyToTray's first press asks for off and needs the tooltip to be at on before it.
        // Waiting here also keeps the program's start-up out of the first latency.
        rig::WaitFor(
            8000, [] { return rig::TrayShows("WEBCAM ON"); }, 20);
        into.tray.runs.push_back(KeyToTray(trayPresses));
        into.popup.runs.push_back(KeyToPopup(r, popupPresses));
    }
    StopProgram(r);
}

void PrintOverFloor(const char* what, const Runs& tavrin, const Runs& floor)
{
    const auto mine = tavrin.All(), theirs = floor.All();
    const auto myMedians = tavrin.Medians(), theirMedians = floor.Medians();
    std::vector<double> ratios;
    for (std::size_t i = 0; i < myMedians.size() && i < theirMedians.size(); ++i) {
        if (theirMedians[i] > 0) ratios.push_back(myMedians[i] / theirMedians[i]);
    }
    std::printf("  %s: Tavrin median %.1f ms (runs' medians %.1f-%.1f, presses %.1f-%.1f, %zu presses); "
                "floor median %.1f ms (runs' medians %.1f-%.1f, presses %.1f-%.1f, %zu presses): "
                "%.2fx the floor (runs %.2f-%.2fx)\n",
                what, Median(mine), Min(myMedians), Max(myMedians), Min(mine), Max(mine), mine.size(), Median(theirs),
                Min(theirMedians), Max(theirMedians), Min(theirs), Max(theirs), theirs.size(),
                Median(theirs) > 0 ? Median(mine) / Median(theirs) : 0.0, Min(ratios), Max(ratios));
}

void Latency(int runs)
{
    // The tray presses are even in number, so KeyToTray ends with the camera on, where KeyToPopup
    // begins. Tavrin's popup presses take longest, as each one waits out the sequence before it,
    // nominally 488 + 3000 + 488 = 3976 ms.
    constexpr int kTrayPresses = 10, kFloorPopupPresses = 10, kPopupPresses = 6;
    LatencyRuns least, calls, tavrin;
    std::printf("latency, %s, %d runs, the floors and Tavrin interleaved in each:\n", PathOfThisRun().c_str(), runs);
    for (int run = 0; run < runs; ++run) {
        // Read before the three programs start, so the load they cause themselves is not in it.
        const std::string load = Load();
        MeasureLatency("tavrin_floor.exe", kTrayPresses, kFloorPopupPresses, least);
        MeasureLatency("tavrin_floor_calls.exe", kTrayPresses, kFloorPopupPresses, calls);
        MeasureLatency(nullptr, kTrayPresses, kPopupPresses, tavrin);
        auto last = [](const Runs& r) { return r.runs.empty() ? 0.0 : Median(r.runs.back()); };
        std::printf("  run %d (%s at its start): medians, key to tray %.1f / %.1f / %.1f ms, key to popup "
                    "%.1f / %.1f / %.1f ms (least-work floor / calls floor / Tavrin)\n",
                    run + 1, load.c_str(), last(least.tray), last(calls.tray), last(tavrin.tray), last(least.popup),
                    last(calls.popup), last(tavrin.popup));
    }
    std::printf("  (the tray is polled through the taskbar's tooltips, a few ms per poll; the popup every ms)\n");
    std::printf(" over the least-work floor (a hook that posts, one bridge query, one window move, one shell "
                "request):\n");
    PrintOverFloor("key to tray icon update", tavrin.tray, least.tray);
    PrintOverFloor("key to the popup's first appearance", tavrin.popup, least.popup);
    std::printf(" over the floor of the calls a correct press makes here (two bridge queries, the popup hidden, "
                "one slide-timer period (8 ms) before it shows at full size, three shell requests):\n");
    PrintOverFloor("key to tray icon update", tavrin.tray, calls.tray);
    PrintOverFloor("key to the popup's first appearance", tavrin.popup, calls.popup);
}

// ---- Where Tavrin's key-to-popup time goes ----------------------------------

struct BridgeTimes {
    // Each vector keeps the order of the log's lines. StagesOf takes the first entry at or after a
    // given time, so it relies on the times rising.
    std::vector<double> attach, call, answer, detach;  // ms on rig::NowMs's clock
};

constexpr char kBridgeTimes[] = "C:\\tavrin-sim\\bridge-times.log";

// Reads lines of the form "event pid=N seconds"; "attach pid=52 12.345" adds 12345 ms to attach
// when pid is 52. Lines of other processes, such as a second program using the bridge, are passed
// over, as are lines with missing fields and unknown events.
BridgeTimes ReadBridgeTimes(DWORD pid)
{
    BridgeTimes t;
    std::istringstream lines(rig::ReadFileText(kBridgeTimes));
    std::string line;
    const std::string mine = "pid=" + std::to_string(pid);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string event, who;
        double seconds = 0;
        if (!(fields >> event >> who >> seconds) || who != mine) continue;
        if (event == "attach") t.attach.push_back(seconds * 1000);
        if (event == "call") t.call.push_back(seconds * 1000);
        if (event == "answer") t.answer.push_back(seconds * 1000);
        if (event == "detach") t.detach.push_back(seconds * 1000);
    }
    return t;
}

// The stages of one press, from the key event to the popup seen at full
// size. The floor has no skin to load and no refresh message: the two rows
// that split Tavrin's handler are Tavrin's alone.
constexpr int kStageCount = 11;
// The order must match the rows built in StagesOf, because PrintBreakdown joins names and times by
// index alone.
const char* const kStageNames[kStageCount] = {
    "key event to the hook's post (the message's time stamp, 1 ms steps)",
    "post to the main window's handler (the key's message taken)",
    "bridge loaded (LoadLibrary)",
    "bridge called and answered (the stand-in reads its state file and logs)",
    "bridge released (FreeLibrary)",
    "first query's release to the second's load: popup hidden and shown, timer set (Tavrin: and the skin)",
    "  of which, Tavrin: skin loaded and popup hidden, until its show (WM_SHOWWINDOW)",
    "  of which, Tavrin: rest of the handler, the refresh's post taken (WM_WEBCAM_REFRESH)",
    "second (the tray's) bridge query: load, call, release",
    "three shell requests and the wait for the first slide tick (WM_TIMER taken)",
    "first tick to the first move at the skin's size (the benchmark's poll of the rectangle, every ms)",
};

struct Stages {
    double ms[kStageCount];
    double tickLate;  // the first tick after its period was up
};

// tickWindow and tickId: the timer whose first tick shows the popup.
bool StagesOf(const std::vector<rig::TimingSpy::Record>& records, const BridgeTimes& bridge, double key, double seen,
              HWND popup, HWND tickWindow, WPARAM tickId, bool tavrin, Stages& out)
{
    // Gives the first time at or after from, or -1 if there is none. A -1 passed on as the next
    // from would match the earliest entry in the next list and look like a real time, which is why
    // all five results are checked below, not just the last.
    auto after = [](const std::vector<double>& times, double from) {
        for (double t : times) {
            if (t >= from) return t;
        }
        return -1.0;
    };
    // These point into records, so they are valid for as long as the caller's vector is. Each
    // keeps the first match, and nothing counts before the camera key's own message, which ties
    // the later messages to this press.
    const rig::TimingSpy::Record *cameraKey = nullptr, *show = nullptr, *refresh = nullptr, *tick = nullptr;
    for (const auto& r : records) {
        if (r.ms < key) continue;
        if (!cameraKey && !r.sent && r.message == WM_CAMERA_KEY) cameraKey = &r;
        // The window gets WM_SHOWWINDOW when it is hidden as well, with wParam 0. Without the test
        // on wParam, hiding the popup could be taken for its show.
        if (cameraKey && !show && r.sent && r.message == WM_SHOWWINDOW && r.hwnd == popup && r.wParam) show = &r;
        if (cameraKey && !refresh && !r.sent && r.message == WM_WEBCAM_REFRESH) refresh = &r;
        if (cameraKey && !tick && !r.sent && r.message == WM_TIMER && r.hwnd == tickWindow && r.wParam == tickId)
            tick = &r;
    }
    if (!cameraKey || !tick || (tavrin && (!show || !refresh))) return false;
    // Each search starts where the one before it ended, so the times form the two bridge queries
    // in order: loaded, answered and released, then loaded and released again for the tray.
    const double attach1 = after(bridge.attach, cameraKey->ms), answer1 = after(bridge.answer, attach1),
                 detach1 = after(bridge.detach, answer1), attach2 = after(bridge.attach, detach1),
                 detach2 = after(bridge.detach, attach2);
    if (attach1 < 0 || answer1 < 0 || detach1 < 0 || attach2 < 0 || detach2 < 0) return false;
    // The time stamp is GetTickCount's: whole ms of the same counter.
    const double posted = static_cast<double>(cameraKey->postTime) + std::floor(key / 4294967296.0) * 4294967296.0;
    // The floor has neither of the two inner stages; column leaves NaN out, and cell then prints a
    // dash for them.
    const double nan = std::nan("");
    // Apart from the two "of which" rows, the rows join end to end and add up to seen - key. The
    // post's time stamp has a coarser step than the other times, but its rounding merely moves
    // time between the first two rows, since posted cancels out of their sum. The first row can
    // therefore come out slightly negative.
    const double rows[kStageCount] = {posted - key,
                                      cameraKey->ms - posted,
                                      attach1 - cameraKey->ms,
                                      answer1 - attach1,
                                      detach1 - answer1,
                                      attach2 - detach1,
                                      tavrin ? show->ms - detach1 : nan,
                                      tavrin ? refresh->ms - show->ms : nan,
                                      detach2 - attach2,
                                      tick->ms - detach2,
                                      seen - tick->ms};
    std::copy(rows, rows + kStageCount, out.ms);
    // The timer is set right after the show (Tavrin) or the first query's
    // release (the floor, which hides the popup first).
    out.tickLate = tick->ms - ((tavrin ? show->ms : detach1) + 8);
    return true;
}

// A press is added to both vectors or to neither, so the total's median covers the same presses as
// the stages.
struct Breakdown {
    std::vector<Stages> presses;
    std::vector<double> totals;
};

// Presses the key with the program's popup hidden each time and times each
// press from outside.
Breakdown TimePresses(const char* exe, int presses)
{
    Breakdown b;
    // The program receives its environment when it starts, so the variable must be set before and
    // can be cleared right after. Clearing it keeps programs started later from writing to the
    // same log.
    SetEnvironmentVariableA("TAVRIN_SIM_BRIDGE_TIMES", kBridgeTimes);
    Running r;
    const bool started = exe ? StartYardstick(r, exe, "TavrinFloor", true) : rig::StartRunningCopy(r);
    SetEnvironmentVariableA("TAVRIN_SIM_BRIDGE_TIMES", nullptr);
    if (!started) {
        std::printf("breakdown: %s did not start\n", exe ? exe : "Tavrin");
        StopProgram(r);
        return b;
    }
    {
        // The inner block ends the spy's life before StopProgram, while the thread it watches
        // still exists. If the hooks could not be set, the loop makes no presses and the breakdown
        // comes back empty.
        rig::TimingSpy spy(r.process.ThreadId());
        if (!spy.Active()) std::printf("breakdown: the timing hooks could not be set\n");
        bool on = true;
        for (int i = 0; spy.Active() && i < presses; ++i) {
            if (!rig::WaitFor(
                    10000, [&] { return !IsWindowVisible(r.popup); }, 20))
                break;
            // The result is dropped on purpose: together with deleting the log it clears what
            // earlier presses left, so that StagesOf sees one press. It has to happen after the
            // popup is hidden and before the new key event.
            spy.Take(r.process.Id());
            DeleteFileA(kBridgeTimes);
            on = !on;
            // The state is written before the clock is read, so the time for writing it does not
            // count towards the first stage.
            if (!rig::SetCameraState(on ? "on" : "off")) continue;
            const double key = rig::NowMs();
            // The extended flag is what makes scan code 3 the camera key; HookCost sends the same
            // code without it as an ordinary key. The key-up follows at once, so the key is not
            // left held down.
            rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY);
            rig::HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
            if (!rig::WaitFor(
                    5000, [&] { return PopupOut(r.popup); }, 1))
                continue;
            // Read as soon as the popup is seen at full size; the wait below is therefore not part
            // of the total.
            const double seen = rig::NowMs();
            // The refresh's query is over well before the popup hides again.
            rig::WaitFor(
                10000, [&] { return !IsWindowVisible(r.popup); }, 20);
            Stages s;
            // The timer to look for differs: the floor's has id 2 on its main window, Tavrin's has
            // id 1 on the popup. A press with a missing message or bridge time is left out
            // altogether.
            if (StagesOf(spy.Take(r.process.Id()), ReadBridgeTimes(r.process.Id()), key, seen, r.popup,
                         exe ? r.main : r.popup, exe ? 2 : 1, exe == nullptr, s)) {
                b.presses.push_back(s);
                b.totals.push_back(seen - key);
            }
        }
    }
    StopProgram(r);
    return b;
}

void PrintBreakdown(int presses)
{
    // Taken once, before either program runs. All the floor's presses come first and then all of
    // Tavrin's, so unlike the memory and latency figures these are not interleaved.
    const std::string load = Load();
    const Breakdown floor = TimePresses("tavrin_floor_calls.exe", presses);
    const Breakdown tavrin = TimePresses(nullptr, presses);
    std::printf("key to popup, stage by stage, %s, %s; %zu presses of the calls floor, then %zu of Tavrin, timed "
                "from outside (the probe's message hooks, the bridge stand-in's times, all on the performance "
                "counter; the hooks and the stand-in's time log add a little to each stage). "
                "Median (min-max), ms, floor | Tavrin:\n",
                PathOfThisRun().c_str(), load.c_str(), floor.presses.size(), tavrin.presses.size());
    // Collects one stage over all presses. A negative row stands for the tick's lateness, which is
    // kept outside the ms array.
    auto column = [](const Breakdown& b, int row) {
        std::vector<double> v;
        for (const auto& s : b.presses) {
            if (row < 0)
                v.push_back(s.tickLate);
            else if (!std::isnan(s.ms[row]))
                v.push_back(s.ms[row]);
        }
        return v;
    };
    // The dash stays when there are no values, so an unmeasured stage is not printed as 0.0.
    auto cell = [](const std::vector<double>& v) {
        char text[48] = "          -          ";
        if (!v.empty()) std::snprintf(text, sizeof text, "%6.1f (%5.1f-%5.1f)", Median(v), Min(v), Max(v));
        return std::string(text);
    };
    for (int i = 0; i < kStageCount; ++i) {
        std::printf("  %s | %s  %s\n", cell(column(floor, i)).c_str(), cell(column(tavrin, i)).c_str(), kStageNames[i]);
    }
    std::printf("  %s | %s  total, key event to the popup seen at full size\n", cell(floor.totals).c_str(),
                cell(tavrin.totals).c_str());
    std::printf("  %s | %s  the first tick's lateness beyond the timer's 8 ms\n", cell(column(floor, -1)).c_str(),
                cell(column(tavrin, -1)).c_str());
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
        // Starts far below any real screen position, as tops grow downwards, so the first
        // full-size sample replaces it. The smallest top is the highest point the popup reached
        // and marks its place of rest. It takes a pass of its own, because the second pass needs
        // it from the first sample on.
        int arrival = 1 << 30;
        for (const auto& s : samples) {
            if (s.visible && s.Sized()) arrival = std::min(arrival, static_cast<int>(s.rect.top));
        }
        for (const auto& s : samples) {
            // Samples at another size are ignored while the popup is visible. The end of the
            // sequence is the first invisible sample after the popup has left its place of rest,
            // so being hidden before the slide does not count.
            if (!(s.visible && s.Sized())) {
                if (left >= 0 && hidden < 0 && !s.visible) hidden = s.ms;
                continue;
            }
            if (first < 0) first = s.ms;
            if (arrived < 0 && s.rect.top == arrival) arrived = s.ms;
            if (arrived >= 0 && left < 0 && s.rect.top != arrival) left = s.ms;
        }
        // A sequence with any of its four marks missing is dropped whole. With first at 20,
        // arrived at 510, left at 3515 and hidden at 4005 ms, the slide-in is 490, the stay 3005
        // and the slide-out 490 ms.
        if (first < 0 || arrived < 0 || left < 0 || hidden < 0) continue;
        slideIn.push_back(arrived - first);
        stay.push_back(left - arrived);
        slideOut.push_back(hidden - left);
    }
    // The nominal slide is 61 ticks of 8 ms, which makes 488 ms.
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
    // Gives the work that follows the hiding time to finish before the counting starts.
    Sleep(500);
    rig::MessageSpy spy(thread);
    FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
    // These times count from the start of the process, so the idle cost is the difference between
    // two readings. The creation and exit times are not used, but the call needs somewhere to put
    // them.
    GetProcessTimes(r.process.Handle(), &created, &exited, &kernelBefore, &userBefore);
    Sleep(30000);
    GetProcessTimes(r.process.Handle(), &created, &exited, &kernelAfter, &userAfter);
    // The halves are joined before subtracting, as a carry from the low half into the high one
    // would spoil a difference of the halves. The unit is 100 ns, hence the 1e4 below: 150000
    // units are 15.0 ms.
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
    // The figures below are printed even when the run stopped early; the reason is then shown
    // beside the plan.
    const rig::LongRunPlan plan{10000, 1000};
    const rig::LongRunFigures run = rig::RunLong(r.process, r.main, r.popup, plan);
    const double kib = 1024.0;
    std::printf("long run, %d refreshes and %d presses restarting the popup mid-slide (%d of them found it on "
                "screen), states alternating, %.0f s:%s%s\n",
                plan.refreshes, plan.presses, run.pressesWhileShown, run.runSeconds,
                run.failure.empty() ? "" : " stopped early: ", run.failure.c_str());
    std::printf("  before: %s, heap in use %lld bytes\n", run.before.Describe().c_str(), run.heapBefore);
    std::printf("  after:  %s, heap in use %lld bytes\n", run.after.Describe().c_str(), run.heapAfter);
    // Memory sizes become double before the subtraction, so that shrinking prints as a negative
    // number instead of wrapping round if the counters are unsigned.
    std::printf("  growth: private %+.0f KiB, committed %+.0f KiB, working set %+.0f KiB, heap in use %+lld bytes, "
                "handles %+d, GDI objects %+d, windows %+d\n",
                (static_cast<double>(run.after.privateBytes) - run.before.privateBytes) / kib,
                (static_cast<double>(run.after.committedPrivate) - run.before.committedPrivate) / kib,
                (static_cast<double>(run.after.workingSet) - run.before.workingSet) / kib,
                run.heapAfter - run.heapBefore, run.after.handles - run.before.handles,
                run.after.gdiObjects - run.before.gdiObjects, run.after.windows - run.before.windows);
    // Each icon gets its own brackets, so a second icon left behind would show as a second pair.
    std::string tray;
    for (const auto& icon : run.trayAtEnd) tray += "[" + icon.tooltip + "]";
    // Loads and releases are printed side by side because each load needs its release; a
    // difference would mean a bridge still held at the end.
    std::printf("  bridge: %d loads, %d releases, %d calls of %d asked for; tray at the end: %s\n", run.log.attaches,
                run.log.detaches, run.log.calls, run.queries, tray.empty() ? "no icon" : tray.c_str());
    StopProgram(r);
}

}  // namespace

// With arguments, only the named parts run: hook, memory, latency,
// breakdown, slide (with the idle figures) and longrun. "runs=N" sets the
// number of runs of the memory and latency figures (3 by default).
// "screenreader" runs them with the screen-reader flag set, as a screen
// reader sets it, and clears it at the end.
int main(int argc, char** argv)
{
    int runs = 3;
    std::vector<const char*> parts;
    bool screenReader = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "runs=", 5) == 0) {
            // atoi gives 0 for text that is not a number, so "runs=abc" and "runs=0" both end up
            // as one run.
            runs = std::max(1, std::atoi(argv[i] + 5));
        } else if (lstrcmpiA(argv[i], "screenreader") == 0) {
            screenReader = true;
        } else {
            // Any other word is taken for a part's name. A misspelt one still makes the list
            // non-empty, so on its own it runs nothing instead of everything.
            parts.push_back(argv[i]);
        }
    }
    // Declared at the level of main so that the flag lasts through all the parts, and the
    // optional's destructor also ends it on the early return below.
    std::optional<rig::ScreenReaderFlag> flag;
    if (screenReader) {
        flag.emplace(true);
        std::printf("with the screen-reader flag set: %s\n", rig::ScreenReaderFlag::Running() ? "yes" : "NOT SET");
    }
    // With no parts named, all of them run; "runs=" and "screenreader" are not parts, so giving
    // just those still runs the whole set. Part names are compared without regard to case.
    auto wanted = [&](const char* part) {
        if (parts.empty()) return true;
        for (const char* p : parts) {
            if (lstrcmpiA(p, part) == 0) return true;
        }
        return false;
    };
    if (wanted("hook")) HookCost();
    if (wanted("memory")) Memory(runs);
    if (wanted("latency")) Latency(runs);
    if (wanted("breakdown")) PrintBreakdown(8);
    // Slide and Idle share one running copy. Slide's last press asks for off, so Idle's press for
    // on is again a change of state.
    if (wanted("slide")) {
        Running r;
        // This is the one failure that changes the exit code, and it also skips the long run; the
        // other parts print a line and carry on.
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
