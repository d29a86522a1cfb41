// Start-up, the quit request, the single-instance rule, the supported-model
// gate and the hidden main window, on the real program.
#include "sim/rig/TavrinRig.h"

#include "app/Messages.h"
#include "sim/rig/Desktop.h"
#include "sim/rig/FocusWindow.h"
#include "sim/rig/RigProbe.h"
#include "sim/smbios/SmbiosShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rig::TavrinProcess;

constexpr DWORD kStartMs = 15000;  // Wine may take a while to start a process
constexpr DWORD kExitMs = 15000;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig::StopAllCopies();
        rig::WriteSmbiosTable(rig::SupportedTable());
    }
    void TearDown() override { rig::StopAllCopies(); }

    // A running copy with its main window.
    TavrinProcess StartRunning(HWND* main)
    {
        TavrinProcess p = TavrinProcess::Start();
        EXPECT_TRUE(p.Started());
        *main = p.WaitMainWindow(kStartMs);
        EXPECT_NE(*main, nullptr);
        return p;
    }

    static void ExpectEndsWithZero(const TavrinProcess& p)
    {
        DWORD code = 1234;
        ASSERT_TRUE(p.WaitExit(kExitMs, &code)) << "still running";
        EXPECT_EQ(code, 0u);
    }

    // After a start that has ended: whatever it posted to the running copy
    // is ahead of a marker, so once the marker is taken a close request
    // would have been taken too.
    static void ExpectNotToldToClose(const rig::MessageSpy& spy, HWND main)
    {
        EXPECT_TRUE(spy.PassMarker(main, kExitMs)) << "the running copy did not take a marker";
        EXPECT_EQ(spy.Count(WM_CLOSE, main), 0) << "the running copy was told to close";
    }
};

TEST_F(StartupTest, SupportedMachineRunsHiddenToolWindowAndStays)
{
    TavrinProcess p = TavrinProcess::Start();
    ASSERT_TRUE(p.Started());
    // Watched from the start (reading the machine's model keeps the program
    // from making any window for a good while): the modal loop shows a
    // dialog that is not visible once, when it first has nothing to do,
    // which is after it has taken the first refresh.
    rig::MessageSpy spy(p.ThreadId(), true);
    ASSERT_TRUE(spy.Active());
    HWND main = p.WaitMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    auto refreshTaken = [&] { return spy.Count(WM_WEBCAM_REFRESH, main) >= 1; };
    ASSERT_TRUE(rig::WaitFor(kStartMs, refreshTaken)) << "the spy came too late to see the first refresh";
    auto loopTriedToShow = [&] {
        bool refreshed = false;
        for (const rig::MessageSpy::Entry& e : spy.Entries()) {
            if (e.hwnd != main) continue;
            if (e.message == WM_WEBCAM_REFRESH) refreshed = true;
            if (refreshed && e.message == WM_SHOWWINDOW && e.wParam) return true;
        }
        return false;
    };
    // A window shown already is never shown by the loop.
    EXPECT_TRUE(rig::WaitFor(kStartMs, [&] { return loopTriedToShow() || IsWindowVisible(main); }));
    // The show request is logged before it is handled; a marker is taken
    // only once the loop is back for its next message.
    ASSERT_TRUE(spy.PassMarker(main, kStartMs));

    EXPECT_TRUE(p.Running());
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_EQ(GetParent(main), nullptr);
    LONG exStyle = GetWindowLongA(main, GWL_EXSTYLE);
    // The system adds the window edge to any captioned window, and Wine does
    // not mark a window topmost that already owns one when it is made
    // topmost; the owned popup carries that mark (checked below). Every
    // extended style of the template, WS_EX_APPWINDOW among them, is gone.
    EXPECT_EQ(exStyle & ~(WS_EX_TOPMOST | WS_EX_WINDOWEDGE), WS_EX_TOOLWINDOW);

    // Every window the program made stays hidden, and the popup it owns is
    // topmost: it is the one that must show above other programs.
    for (HWND w : rig::WindowsOfProcess(p.Id())) EXPECT_FALSE(IsWindowVisible(w));
    auto owned = rig::OwnedWindows(main);
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_TRUE(GetWindowLongA(owned[0], GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The system clips every top-level window against its siblings.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(owned[0], GWL_STYLE)) & ~(WS_VISIBLE | WS_CLIPSIBLINGS), WS_POPUP);
}

TEST_F(StartupTest, MainWindowCannotBeShownOrDismissed)
{
    HWND main = nullptr;
    TavrinProcess p = StartRunning(&main);
    ASSERT_NE(main, nullptr);

    ShowWindow(main, SW_SHOW);
    SendMessageA(main, WM_COMMAND, IDOK, 0);
    SendMessageA(main, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(main, WM_SYSCOMMAND, SC_RESTORE, 0);
    HELPINFO help{};
    help.cbSize = sizeof help;
    EXPECT_EQ(SendMessageA(main, WM_HELP, 0, reinterpret_cast<LPARAM>(&help)), 0);
    rig::MessageSpy spy(GetWindowThreadProcessId(main, nullptr));
    ASSERT_TRUE(spy.Active());
    PostMessageA(main, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(main, WM_KEYDOWN, VK_ESCAPE, 0);
    // Taken only after both keys, and only if neither ended the run.
    EXPECT_TRUE(spy.PassMarker(main, kExitMs)) << "the keys ended the run";

    EXPECT_TRUE(p.Running());
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_EQ(p.WaitMainWindow(0), main);
}

TEST_F(StartupTest, SecondOrdinaryStartLeavesTheRunningCopyAlone)
{
    HWND main = nullptr;
    TavrinProcess first = StartRunning(&main);
    ASSERT_NE(main, nullptr);

    for (const char* tail : {"", " ", " -x", " -q -q"}) {
        SCOPED_TRACE(std::string("tail [") + tail + "]");
        TavrinProcess second = TavrinProcess::Start(tail);
        ExpectEndsWithZero(second);
        EXPECT_TRUE(first.Running());
        EXPECT_EQ(FindWindowA(rig::kMainClass, nullptr), main);
    }
}

TEST_F(StartupTest, QuitRequestWithNoRunningCopyCreatesNothing)
{
    TavrinProcess quit = TavrinProcess::Start(" -q");
    ExpectEndsWithZero(quit);
    EXPECT_EQ(FindWindowA(rig::kMainClass, nullptr), nullptr);
}

TEST_F(StartupTest, CloseFromAnotherProgramEndsTheRunWithStatusZero)
{
    HWND main = nullptr;
    TavrinProcess p = StartRunning(&main);
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_CLOSE, 0, 0);
    ExpectEndsWithZero(p);
    EXPECT_EQ(FindWindowA(rig::kMainClass, nullptr), nullptr);

    // Sent rather than posted works the same way.
    TavrinProcess again = StartRunning(&main);
    ASSERT_NE(main, nullptr);
    SendMessageTimeoutA(main, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    ExpectEndsWithZero(again);
}

// The Run key at logon and an installer, or a double click: two ordinary
// starts at the same moment, each of which may look for a running copy
// before the other has made its window.
TEST_F(StartupTest, TwoStartsAtTheSameMomentLeaveOneRunningCopy)
{
    rig::PrepareNotebook();
    auto mainWindows = [] {
        int n = 0;
        EnumWindows(
            [](HWND w, LPARAM count) CALLBACK -> BOOL {
                char cls[64] = {};
                GetClassNameA(w, cls, sizeof cls);
                if (lstrcmpA(cls, rig::kMainClass) == 0) ++*reinterpret_cast<int*>(count);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&n));
        return n;
    };
    auto oneIcon = [] {
        auto icons = rig::ShownTrayIcons();
        return icons.size() == 1 && icons[0].tooltip == "WEBCAM ON";
    };

    int bothRan = 0;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TavrinProcess copies[2] = {TavrinProcess::Start(), TavrinProcess::Start()};
        ASSERT_TRUE(copies[0].Started() && copies[1].Started());
        auto shown = [](const TavrinProcess& p) { return p.WaitMainWindow(0) != nullptr; };
        // Settled: one copy has its window and the other has ended, or both
        // have a window.
        ASSERT_TRUE(rig::WaitFor(kStartMs,
                                 [&] {
                                     const int windows = shown(copies[0]) + shown(copies[1]);
                                     const int running = copies[0].Running() + copies[1].Running();
                                     return windows == 2 || (windows == 1 && running == 1);
                                 }))
            << "running: " << copies[0].Running() << copies[1].Running();
        const int windows = mainWindows();
        EXPECT_EQ(windows, 1);
        if (windows > 1) ++bothRan;
        for (const TavrinProcess& p : copies) {
            DWORD code = 1234;
            if (p.WaitExit(0, &code)) {
                EXPECT_EQ(code, 0u);
            }
        }
        EXPECT_TRUE(rig::WaitFor(kStartMs, oneIcon, 50));
        // No late icon: each copy with a window has handled its first
        // refresh and whatever that posted.
        for (const TavrinProcess& p : copies) {
            if (HWND w = p.WaitMainWindow(0)) {
                rig::MessageSpy spy(GetWindowThreadProcessId(w, nullptr));
                EXPECT_TRUE(spy.Active() && spy.Settle(w, kStartMs));
            }
        }
        EXPECT_TRUE(oneIcon()) << rig::ShownTrayIcons().size() << " icons";

        for (TavrinProcess& p : copies) p.Stop();
        EXPECT_TRUE(rig::WaitFor(
            3000, [] { return rig::ShownTrayIcons().empty(); }, 20));
    }
    EXPECT_EQ(bothRan, 0) << "rounds in which both copies ran";
}

// Tables the gate turns down: the program ends at once, quietly, and does
// not even look at its command line.
class UnsupportedTableTest : public StartupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsupportedTableTest, EndsAtOnceWithoutAWindowAndIgnoresTheQuitRequest)
{
    HWND main = nullptr;
    TavrinProcess running = StartRunning(&main);
    ASSERT_NE(main, nullptr);
    rig::MessageSpy spy(GetWindowThreadProcessId(main, nullptr));
    ASSERT_TRUE(spy.Active());

    std::string shape = GetParam();
    if (shape == "no-table") {
        rig::RemoveSmbiosTable();
    } else {
        auto table = sim::BuildShape(shape, sim::DefaultBaseboard());
        ASSERT_TRUE(table.has_value()) << shape;
        rig::WriteSmbiosTable(*table);
    }

    for (const char* tail : {"", " -q"}) {
        SCOPED_TRACE(std::string("tail [") + tail + "]");
        TavrinProcess p = TavrinProcess::Start(tail);
        ASSERT_TRUE(p.Started());
        ExpectEndsWithZero(p);
        // The gate came first: no window of its own, and the running copy
        // was not told to close.
        EXPECT_TRUE(rig::WindowsOfProcess(p.Id()).empty());
        ExpectNotToldToClose(spy, main);
        EXPECT_TRUE(running.Running());
        EXPECT_EQ(FindWindowA(rig::kMainClass, nullptr), main);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, UnsupportedTableTest,
                         ::testing::Values("wrong-manufacturer", "manufacturer-trailing-space", "product-lowercase",
                                           "first-baseboard-unlisted", "product-beyond-strings", "truncated",
                                           "no-table", "empty"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c) name += (*c == '-') ? '_' : *c;
                             return name;
                         });

// With no running copy, an unsupported machine never creates the window.
TEST_F(StartupTest, UnsupportedMachineAloneCreatesNoWindow)
{
    auto table = sim::BuildShape("wrong-manufacturer", sim::DefaultBaseboard());
    ASSERT_TRUE(table.has_value());
    rig::WriteSmbiosTable(*table);
    TavrinProcess p = TavrinProcess::Start();
    bool sawWindow = false;
    DWORD code = 1234;
    // Watch the whole short life of the process for any window of its own.
    rig::WaitFor(
        kExitMs,
        [&] {
            if (!rig::WindowsOfProcess(p.Id()).empty()) sawWindow = true;
            return p.WaitExit(0, &code);
        },
        1);
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(sawWindow);
}

// Whatever the user is typing into when the program starts (after
// installing, at logon) keeps the keyboard: the hidden window never takes
// the foreground or the focus, not even for a moment.
TEST_F(StartupTest, StartingLeavesTheKeyboardWithTheWindowInFront)
{
    rig::PrepareNotebook();
    rig::FocusWindow focus;
    ASSERT_TRUE(focus.HoldsFocus());

    TavrinProcess p = TavrinProcess::Start();
    ASSERT_TRUE(p.Started());
    // Pumped all along, so that every activation message reaches the window
    // the moment it is sent.
    HWND main = nullptr;
    focus.Pump(kStartMs, [&] {
        main = p.WaitMainWindow(0);
        return main && rig::ReadBridgeLog(p.Id()).calls >= 1;
    });
    ASSERT_NE(main, nullptr);
    ASSERT_GE(rig::ReadBridgeLog(p.Id()).calls, 1) << "the first refresh did not come";
    // The loop's one attempt to show the window follows the first refresh,
    // when the loop first waits; a message answered after it was handled
    // comes after that attempt.
    DWORD_PTR ignored;
    ASSERT_NE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, kStartMs, &ignored), 0);

    EXPECT_EQ(focus.TypeAndCollect("TAVRIN", kStartMs), "tavrin");
    EXPECT_TRUE(focus.HoldsFocus()) << "foreground " << GetForegroundWindow() << ", focus " << GetFocus();
    EXPECT_EQ(focus.focusLosses, std::vector<UINT>{}) << "the window was told it lost the focus";
    EXPECT_TRUE(p.Running());
    EXPECT_FALSE(IsWindowVisible(main));
}

}  // namespace
