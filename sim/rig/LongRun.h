#pragma once
// A long run of the real program: many refreshes and many camera key presses
// with the camera state alternating, and what the process held before and
// after. The end-to-end test runs a short one and checks it; the benchmark
// runs the full one and prints it.
#include "sim/rig/Desktop.h"
#include "sim/rig/ProcessResources.h"
#include "sim/rig/TavrinRig.h"

#include <string>
#include <vector>

namespace rig {

// The warm-up before the first measurement: refreshes, then presses.
constexpr int kLongRunWarmUpRefreshes = 100;
constexpr int kLongRunWarmUpPresses = 10;

struct LongRunPlan {
    int refreshes = 0;  // WM_WEBCAM_REFRESH posts, in batches whose state alternates
    int presses = 0;    // hardware camera key presses, the state alternating
};

struct LongRunFigures {
    // Both taken with the popup hidden, right after a refresh to "off" has
    // been shown: "before" after a warm-up, "after" at the end of the run.
    ProcessResources before, after;
    // The bytes in use in the process's heaps at the same two moments,
    // walked from inside (a leak may stay within pages already committed).
    long long heapBefore = -1, heapAfter = -1;
    BridgeLog log;              // the whole run, warm-up included
    int queries = 0;            // queries the run asked for
    int pressesWhileShown = 0;  // presses that restarted a popup already on screen
    std::vector<TrayIconView> trayAtEnd;
    double runSeconds = 0;  // the run proper, without warm-up and settling
    std::string failure;    // what did not happen in time; empty when all did
};

LongRunFigures RunLong(const TavrinProcess& process, HWND main, HWND popup, const LongRunPlan& plan);

}  // namespace rig
