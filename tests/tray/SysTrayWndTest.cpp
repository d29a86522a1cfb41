// The callback window: each shell notification reaches exactly one handler
// of the set, with the cursor position read for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Messages.h"
#include "tests/tray/FakeTrayPlatform.h"
#include "tray/AppTrayIcon.h"
#include "tray/SysTrayIcon.h"

namespace {

// One handler call with its arguments. As the read count is taken while the handler runs,
// comparing it shows that the cursor was read before the handler was called and not after.
struct HandlerCall {
    std::string handler;
    UINT id;
    int x;
    int y;
    int cursorReadsSoFar;  // reads made when the handler ran

    bool operator==(const HandlerCall& o) const
    {
        return handler == o.handler && id == o.id && x == o.x && y == o.y && cursorReadsSoFar == o.cursorReadsSoFar;
    }
};

std::ostream& operator<<(std::ostream& os, const HandlerCall& c)
{
    return os << "{" << c.handler << " id=" << c.id << " at " << c.x << "," << c.y << " after " << c.cursorReadsSoFar
              << " reads}";
}

// A set that writes down every handler call.
class CRecordingTrayIcon : public CSysTrayIcon {
public:
    // Keeps only a reference, so the fake must outlive the set; the tests declare it first. That
    // order also has the fake installed before the base class creates its window.
    explicit CRecordingTrayIcon(const FakeTrayPlatform& shell) : m_shell(shell) {}

    HWND Window() const { return m_wnd.GetSafeHwnd(); }

    void OnTrayLButtonDown(UINT id, int x, int y) override { Record("LButtonDown", id, x, y); }
    void OnTrayRButtonDown(UINT id, int x, int y) override { Record("RButtonDown", id, x, y); }
    void OnTrayMButtonDown(UINT id, int x, int y) override { Record("MButtonDown", id, x, y); }
    void OnTrayLButtonUp(UINT id, int x, int y) override { Record("LButtonUp", id, x, y); }
    void OnTrayRButtonUp(UINT id, int x, int y) override { Record("RButtonUp", id, x, y); }
    void OnTrayMButtonUp(UINT id, int x, int y) override { Record("MButtonUp", id, x, y); }
    void OnTrayLButtonDblClk(UINT id, int x, int y) override { Record("LButtonDblClk", id, x, y); }
    void OnTrayRButtonDblClk(UINT id, int x, int y) override { Record("RButtonDblClk", id, x, y); }
    void OnTrayMButtonDblClk(UINT id, int x, int y) override { Record("MButtonDblClk", id, x, y); }
    void OnTrayMouseMove(UINT id, int x, int y) override { Record("MouseMove", id, x, y); }

    std::vector<HandlerCall> calls;

private:
    void Record(const char* handler, UINT id, int x, int y)
    {
        // Stores the fake's read count at this moment, not the one at the end of the message.
        calls.push_back({handler, id, x, y, m_shell.cursorReads});
    }

    const FakeTrayPlatform& m_shell;
};

struct MouseCase {
    LPARAM lParam;
    const char* handler;
};

// The ten mouse messages run without a gap from WM_MOUSEMOVE to WM_MBUTTONDBLCLK, each paired with
// the name its handler records.
const MouseCase kMouseMessages[] = {
    {0x200, "MouseMove"},   {0x201, "LButtonDown"},   {0x202, "LButtonUp"},     {0x203, "LButtonDblClk"},
    {0x204, "RButtonDown"}, {0x205, "RButtonUp"},     {0x206, "RButtonDblClk"}, {0x207, "MButtonDown"},
    {0x208, "MButtonUp"},   {0x209, "MButtonDblClk"},
};

// Messages a shell may send that are none of the ten.
const LPARAM kOtherMessages[] = {
    0,
    0x1FF,
    0x20A /* WM_MOUSEWHEEL */,
    0x20B /* WM_XBUTTONDOWN */,
    0x7B /* WM_CONTEXTMENU */,
    0x400 /* NIN_SELECT */,
    0x405 /* NIN_BALLOONUSERCLICK */,
    0x10201 /* a button message in the low word only */,
    -1,
};

TEST(TrayCallback, EachMouseMessageReachesExactlyItsHandlerWithIdAndCursor)
{
    FakeTrayPlatform shell;
    CRecordingTrayIcon set(shell);
    HWND hwnd = set.Window();
    ASSERT_NE(hwnd, nullptr);

    int i = 0;
    for (const MouseCase& c : kMouseMessages) {
        SCOPED_TRACE(c.handler);
        // Ids no record has reach the handler too; left of and below the
        // primary screen the coordinates are negative or large.
        const UINT id = (i % 3 == 0) ? 1u : 40u + i;
        // Every round gets its own position: for i = 4 the id is 44 and the cursor is at (-272,
        // 1034). A stale or swapped value from another round would not match.
        shell.cursor = {-300 + 7 * i, 1030 + i};
        const int readsBefore = shell.cursorReads;
        // Leaves just this round's calls, so a message that reached two handlers would fail the
        // comparison.
        set.calls.clear();

        // SendMessage to a window of the same thread returns after the window procedure has run,
        // so the results can be checked at once.
        EXPECT_EQ(SendMessageA(hwnd, WM_TRAY_CALLBACK, id, c.lParam), 0);
        const std::vector<HandlerCall> expected = {{c.handler, id, -300 + 7 * i, 1030 + i, readsBefore + 1}};
        EXPECT_EQ(set.calls, expected);
        EXPECT_EQ(shell.cursorReads, readsBefore + 1);
        ++i;
    }
    // The set has no record, and handling a callback must not talk to the shell.
    EXPECT_TRUE(shell.requests.empty());
}

TEST(TrayCallback, OtherMessagesCallNothingButStillReadTheCursor)
{
    FakeTrayPlatform shell;
    CRecordingTrayIcon set(shell);
    HWND hwnd = set.Window();
    ASSERT_NE(hwnd, nullptr);

    // 0x1FF and 0x20A lie just outside the handled range. 0x10201 has 0x201 in its low word, so it
    // is ignored only if the whole lParam is compared.
    for (LPARAM lParam : kOtherMessages) {
        SCOPED_TRACE(lParam);
        const int readsBefore = shell.cursorReads;
        EXPECT_EQ(SendMessageA(hwnd, WM_TRAY_CALLBACK, 1, lParam), 0);
        // The position is read before the message is sorted, so even an ignored one costs one
        // read.
        EXPECT_EQ(shell.cursorReads, readsBefore + 1);
    }
    // Checked once after the loop, as calls is never cleared in this test.
    EXPECT_TRUE(set.calls.empty());
}

TEST(TrayCallback, FailedCursorReadGivesTheOrigin)
{
    FakeTrayPlatform shell;
    // The fake then returns without writing to the point, so the zeros expected below have to come
    // from the window's own code. The failed read still counts as one.
    shell.cursorResult = FALSE;
    CRecordingTrayIcon set(shell);
    EXPECT_EQ(SendMessageA(set.Window(), WM_TRAY_CALLBACK, 1, 0x202), 0);
    EXPECT_EQ(set.calls, (std::vector<HandlerCall>{{"LButtonUp", 1, 0, 0, 1}}));
}

TEST(TrayCallback, ProgramSetIgnoresEveryMouseAction)
{
    FakeTrayPlatform shell;
    CAppTrayIcon set;
    // This set offers no access to its window here, so the handle comes from the creation the fake
    // recorded.
    HWND hwnd = shell.LastWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(set.AddIcon(LoadIconA(nullptr, IDI_APPLICATION), "WEBCAM ON"));
    ASSERT_TRUE(set.UpdateIcon());
    // Drops the add, so that the later check sees only what the mouse messages cause.
    shell.requests.clear();

    int sent = 0;
    for (const MouseCase& c : kMouseMessages) {
        EXPECT_EQ(SendMessageA(hwnd, WM_TRAY_CALLBACK, 1, c.lParam), 0) << c.handler;
        ++sent;
    }
    // One read per message: the callbacks did arrive, and the empty request list is not due to
    // lost messages.
    EXPECT_EQ(shell.cursorReads, sent);
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_TRUE(set.HasIcon());
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST(TrayCallback, WindowWithoutASetAnswersZero)
{
    FakeTrayPlatform shell;
    CSysTrayWnd wnd;
    // Created directly and not through a set, so the window has no handlers to call. It must still
    // read the cursor and answer zero.
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr));
    EXPECT_EQ(SendMessageA(wnd.GetSafeHwnd(), WM_TRAY_CALLBACK, 1, 0x201), 0);
    EXPECT_EQ(shell.cursorReads, 1);
}

// The plain cursor read, on the test machine's display.
TEST(TrayCallbackRealCursor, HandlerGetsTheCursorPosition)
{
    // Keeps the fake's window creation and read count but takes the position from the system,
    // through the base class.
    struct CursorOnly : FakeTrayPlatform {
        BOOL ReadCursorPos(POINT* point) override
        {
            ++cursorReads;
            return CTrayPlatform::ReadCursorPos(point);
        }
    } shell;
    CRecordingTrayIcon set(shell);
    SetCursorPos(123, 77);
    // The expected position is read back and not assumed to be 123,77, since the system may
    // confine the cursor to another place.
    POINT now = {0, 0};
    ASSERT_TRUE(GetCursorPos(&now));
    EXPECT_EQ(SendMessageA(set.Window(), WM_TRAY_CALLBACK, 1, 0x204), 0);
    EXPECT_EQ(set.calls, (std::vector<HandlerCall>{{"RButtonDown", 1, now.x, now.y, 1}}));
}

}  // namespace
