// Every call the program makes, made to fail in turn: each import of the
// program users run and each function it finds at run time, failed at its
// first calls from outside (sim/fault), under one fixed script: start, the
// icon up or a quiet end, two key presses, a close request. Whatever failed,
// the program never crashes, never shows its main window, is gone after the
// close, and the next plain start works.
//
// TAVRIN_SWEEP_CALLS (default 1): how many first calls of each function to
// fail, one run each; a function's runs stop at the first call number that
// the program no longer reaches. TAVRIN_SWEEP_ONLY: the function names to
// sweep (comma-separated), or "all"; by default the tables below, which fit
// the test command's time. tools/fault_sweep.sh runs the whole sweep.
#include "app/Messages.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/FaultyCopy.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kStartMs = 15000;
constexpr DWORD kStepMs = 4000;
constexpr DWORD kCloseMs = 10000;

const std::string kLog = std::string(rig::kSimDir) + "sweep.log";

// What the test command sweeps, within its time. The 32-bit program under
// qemu can only be failed from its first window on (sim/README.md): the
// calls of the running program and of its windows' making.
const char* const kSmallerTable[] = {"SetTimer", "PostMessageA", "Shell_NotifyIconA", "LoadLibraryA"};
// The x86_64 program, reached from its first instruction: the start-up's
// objects, hook thread and runtime, the model's reading, the main window's
// making and binding, and the close. What the running program calls is
// swept on both programs above and failed case by case in FaultCaseTest.
const char* const kStartToCloseTable[] = {"CreateMutexA",      "CreateEventA",           "CreateThread",
                                          "SetEvent",          "WaitForMultipleObjects", "malloc",
                                          "CoInitializeEx",    "SysAllocString",         "CreateDialogIndirectParamA",
                                          "SetWindowLongPtrA", "SetWindowsHookExA",      "Shell_NotifyIconA",
                                          "DestroyWindow",     "UnhookWindowsHookEx"};

// What the program says is beyond its reach (app/Allocation.cpp): the C
// runtime's own start-up does not survive a null from its first
// allocations, and the process ends with an exception before the program's
// first line, holding no lock and no window. Such a run must still show no
// window and leave the next start working; any other outcome is judged as
// every run is.
struct BeyondReach {
    const char* function;
    long call;
};
const BeyondReach kBeyondReach[] = {{"malloc", 1}, {"malloc", 2}};

// What one run of the script saw.
struct Outcome {
    bool started = false;    // the launcher started the program
    bool mainShown = false;  // a window of class "Tavrin" was visible at some look
    bool hadMain = false;    // the main window came up
    bool endedAfterClose = false;
    bool logComplete = false;
    DWORD exitCode = 0;
    bool nextStartWorks = false;
    rig::FaultLog log;

    bool Crashed() const { return exitCode >= 0xC0000000u; }
    bool Sound() const
    {
        return started && logComplete && !mainShown && endedAfterClose && exitCode == 0 && nextStartWorks;
    }
    std::string Describe() const
    {
        std::ostringstream s;
        s << (started ? "" : " not-started") << (hadMain ? " main-window" : " quiet-end")
          << (mainShown ? " MAIN-WINDOW-SHOWN" : "") << (endedAfterClose ? "" : " STILL-RUNNING-AFTER-CLOSE")
          << (logComplete ? "" : " NO-LOG") << (Crashed() ? " CRASHED" : "") << " exit=0x" << std::hex << exitCode
          << std::dec << (nextStartWorks ? "" : " NEXT-START-FAILS");
        return s.str();
    }
};

HWND VisibleMainWindow(DWORD pid, bool* shown)
{
    HWND main = nullptr;
    for (HWND w : rig::WindowsOfProcess(pid)) {
        char cls[64] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpA(cls, rig::kMainClass) != 0) continue;
        main = w;
        if (IsWindowVisible(w)) *shown = true;
    }
    return main;
}

Outcome RunScript(const std::string& rules)
{
    Outcome o;
    rig::PrepareNotebook();
    rig::FaultyCopy copy = rig::FaultyCopy::Start(rules, kLog);
    o.started = copy.Started();
    if (!o.started) return o;
    const DWORD pid = copy.Program().Id();
    HWND main = nullptr;
    auto look = [&] {
        if (HWND w = VisibleMainWindow(pid, &o.mainShown)) main = w;
        return !copy.Program().Running();
    };
    // Start: the main window, or a quiet end.
    rig::WaitFor(kStartMs, [&] { return look() || main; });
    o.hadMain = main != nullptr;
    if (main) {
        // The icon up (the first query), then two presses, each asking the
        // bridge once; a run that loses one goes on after a while.
        auto queries = [&] { return rig::ReadBridgeLog(pid).calls; };
        rig::WaitFor(kStepMs, [&] { return look() || queries() >= 1; });
        for (const char* state : {"off", "on"}) {
            const int before = queries();
            if (!rig::PressCameraKey(state)) break;
            rig::WaitFor(kStepMs, [&] { return look() || queries() > before; });
        }
        look();
        PostMessageA(main, WM_CLOSE, 0, 0);
    }
    o.endedAfterClose = rig::WaitFor(kCloseMs, look, 20);
    copy.Stop();
    o.logComplete = copy.WaitLog(kCloseMs, o.log);
    o.exitCode = o.log.exitCode;

    rig::TavrinProcess next = rig::TavrinProcess::Start();
    o.nextStartWorks = next.WaitMainWindow(kStartMs) != nullptr;
    next.Stop();
    rig::StopAllCopies();
    return o;
}

std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> names;
    std::stringstream s(text ? text : "");
    for (std::string name; std::getline(s, name, ',');) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::string FunctionOf(const std::string& slot)
{
    return slot.substr(slot.find('!') + 1);
}

}  // namespace

TEST(FaultSweepTest, EveryCallFailedAtItsFirstCallsEndsSoundly)
{
    const char* callsText = std::getenv("TAVRIN_SWEEP_CALLS");
    const long maxCall = callsText ? std::strtol(callsText, nullptr, 10) : 1;
    std::vector<std::string> only = Split(std::getenv("TAVRIN_SWEEP_ONLY"));
    if (only.empty() && sizeof(void*) == 4) only.assign(std::begin(kSmallerTable), std::end(kSmallerTable));
    if (only.empty()) only.assign(std::begin(kStartToCloseTable), std::end(kStartToCloseTable));
    if (only.size() == 1 && only[0] == "all") only.clear();
    const std::set<std::string> wanted(only.begin(), only.end());

    // The script with nothing failed: what it calls, and that it is sound.
    const Outcome baseline = RunScript("-");
    ASSERT_TRUE(baseline.Sound()) << "the script itself:" << baseline.Describe();
    ASSERT_TRUE(baseline.log.attached);
    const bool late = baseline.log.late;

    int imports = 0, runTime = 0, runs = 0, unsound = 0;
    std::vector<std::string> cannotFail, notReached;
    for (const rig::FaultLog::Call& call : baseline.log.calls) {
        const bool found = call.name.compare(0, 2, "*!") == 0;
        found ? ++runTime : ++imports;
        const std::string function = FunctionOf(call.name);
        if (!wanted.empty() && !wanted.count(function)) continue;
        if (!call.failable) {
            cannotFail.push_back(function);
            continue;
        }
        if (call.calls == 0) {
            notReached.push_back(function);
            continue;
        }
        for (long n = 1; n <= maxCall; ++n) {
            const std::string rule = function + ":" + std::to_string(n) + ":0";
            const Outcome o = RunScript(rule);
            ++runs;
            const rig::FaultLog::Call* seen = o.log.Find(function);
            const long calls = seen ? seen->calls : 0;
            const long failed = seen ? seen->failed : 0;
            std::printf("sweep: %-40s calls %3ld failed %ld:%s\n", rule.c_str(), calls, failed, o.Describe().c_str());
            bool beyondReach = false;
            for (const BeyondReach& b : kBeyondReach) {
                beyondReach = beyondReach || (function == b.function && n == b.call && o.Crashed() && !o.hadMain);
            }
            if (beyondReach) {
                std::printf("sweep: %s: the runtime's start-up, beyond the program's reach\n", rule.c_str());
                EXPECT_FALSE(o.mainShown) << rule;
                EXPECT_TRUE(o.nextStartWorks) << rule << ": the next start does not work";
            } else {
                if (!o.Sound()) ++unsound;
                EXPECT_TRUE(o.Sound()) << rule << ":" << o.Describe();
            }
            // The log shows whether the call was failed; when the program
            // did not reach call n, later numbers are not reached either.
            if (o.logComplete && calls < n) break;
            EXPECT_EQ(failed, 1) << rule << ": not failed though reached";
        }
    }
    std::string cannot, unreached, absent;
    for (const std::string& f : cannotFail) cannot += " " + f;
    for (const std::string& f : notReached) unreached += " " + f;
    for (const std::string& f : wanted) {
        if (!baseline.log.Find(f)) absent += " " + f;
    }
    std::printf("sweep: %d imports, %d functions found at run time; %d runs, %d unsound%s\n", imports, runTime, runs,
                unsound, late ? "; the library came in at the first window, earlier calls were not reached" : "");
    std::printf("sweep: no failure to give (cannot fail, or do not return):%s\n", cannot.c_str());
    std::printf("sweep: not called by the script:%s\n", unreached.c_str());
    std::printf("sweep: asked for, but neither imported nor found at run time:%s\n", absent.c_str());
    EXPECT_GT(runs, 0);
}
