// A long run, shortened to fit the test command (the benchmark runs the
// full 10,000 refreshes and 1,000 presses): refreshes and key presses that
// restart the popup mid-slide, the state alternating, leave the process
// holding what it held after a warm-up.
#include "sim/rig/LongRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kRefreshes = 1000;
constexpr int kPresses = 100;
// Pages that the allocators keep once touched may settle a little
// differently; a leak of 64 bytes per refresh exceeds this.
constexpr std::size_t kPrivateSlack = 48 * 1024;
// Blocks in use: a leak of 8 bytes per refresh would exceed this.
constexpr long long kHeapSlack = 4 * 1024;

TEST(LongRunTest, RefreshesAndRestartedPopupsLeaveNothingBehind)
{
    rig::RunningCopy copy;
    ASSERT_TRUE(rig::StartRunningCopy(copy));
    const rig::LongRunFigures run = rig::RunLong(copy.process, copy.main, copy.popup, {kRefreshes, kPresses});
    ASSERT_EQ(run.failure, "");
    EXPECT_TRUE(copy.process.Running());

    const std::string figures = "before: " + run.before.Describe() + ", heap " + std::to_string(run.heapBefore) +
                                "\nafter:  " + run.after.Describe() + ", heap " + std::to_string(run.heapAfter);
    std::printf("%s\n", figures.c_str());
    SCOPED_TRACE(figures);
    // The figures were read: a count stuck at 0 or -1 would prove nothing.
    ASSERT_GT(run.before.windows, 0);
    ASSERT_GT(run.before.committedPrivate, 0u);
    ASSERT_GT(run.heapBefore, 0);
    EXPECT_EQ(run.after.windows, run.before.windows);
    EXPECT_LE(run.after.committedPrivate, run.before.committedPrivate + kPrivateSlack);
    EXPECT_LE(run.heapAfter, run.heapBefore + kHeapSlack);
    if (run.before.emulated) {
        // The 32-bit program under qemu: see ProcessResources.h. Driven on
        // the x86_64 build (TAVRIN_X64_TESTS=1, a 64-bit rig) it reads these.
        std::printf("not compared under emulation: resident private bytes, kernel handles, GDI objects\n");
    } else {
        ASSERT_GT(run.before.handles, 0);
        ASSERT_GT(run.before.gdiObjects, 0);
        ASSERT_GT(run.before.privateBytes, 0u);
        EXPECT_EQ(run.after.handles, run.before.handles);
        EXPECT_EQ(run.after.gdiObjects, run.before.gdiObjects);
        EXPECT_LE(run.after.privateBytes, run.before.privateBytes + kPrivateSlack);
    }

    // Every query that was asked for was made, and every load released.
    EXPECT_EQ(run.log.calls, run.queries);
    EXPECT_EQ(run.log.attaches, run.log.detaches);
    EXPECT_EQ(run.log.attaches, run.queries);
    EXPECT_EQ(run.log.rejected, 0);
    EXPECT_GT(run.log.answeredOn, kRefreshes / 4);
    EXPECT_GT(run.log.answeredOff, kRefreshes / 4);

    // The presses came while the popup was on its way: all but the first of
    // each series found it on screen.
    EXPECT_GE(run.pressesWhileShown, rig::kLongRunWarmUpPresses - 1 + kPresses - 1 - 2);

    ASSERT_EQ(run.trayAtEnd.size(), 1u);
    EXPECT_EQ(run.trayAtEnd[0].tooltip, "WEBCAM OFF");
}

}  // namespace
