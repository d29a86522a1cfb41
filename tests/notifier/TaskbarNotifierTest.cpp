#include "notifier/TaskbarNotifier.h"

#include "app/Messages.h"
#include "app/Resource.h"
#include "tests/ImportPatch.h"
#include "sim/rig/TopDownDib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// The test program's own skins (make_test_skin.py): pixel (x, y) is red x,
// green 2y and blue kOffBlue or kOnBlue.
namespace {

constexpr int kSkinWidth = 213;
constexpr int kSkinHeight = 119;
constexpr BYTE kOffBlue = 0x40;
constexpr BYTE kOnBlue = 0xC0;

COLORREF SkinPixel(int x, int y, BYTE blue)
{
    return RGB(x, 2 * y, blue);
}

// A hidden window standing in for the main window.
class OwnerWindow : public CWnd {
public:
    OwnerWindow() { CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr); }
};

// The real popup, with its paints and timer ticks counted on the way in.
class ObservedNotifier : public CTaskbarNotifier {
public:
    int paints = 0;
    int ticks = 0;
    bool sawAppearing = false;
    bool sawWaiting = false;
    RECT shownRect{};  // window rectangle at the first tick of the stay
    bool shownVisible = false;

protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_PAINT) ++paints;
        if (message == WM_TIMER) {
            ++ticks;
            if (m_animation.m_state == PopupState::Appearing) sawAppearing = true;
            if (wParam == IDT_STAY && !sawWaiting) {
                sawWaiting = m_animation.m_state == PopupState::Waiting;
                GetWindowRect(m_hWnd, &shownRect);
                shownVisible = IsWindowVisible(m_hWnd) != FALSE;
            }
        }
        return CTaskbarNotifier::OnWndMsg(message, wParam, lParam, result);
    }
};

// Handles what this thread has queued, paints included, until nothing is
// left: every repaint a window still owes is done.
void HandleQueued()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Longer than any slide period (4 or 8 ms).
constexpr UINT kMarkerTimerMs = 50;

// Handles this thread's messages until a timer of its own, set now to
// kMarkerTimerMs, has fired. Timers fire in the order they fall due, so by
// then every timer of the thread with a shorter period, set before, has
// fired at least once. False when the marker did not fire in time.
bool PumpPastMarkerTimer()
{
    const UINT_PTR marker = SetTimer(nullptr, 0, kMarkerTimerMs, nullptr);
    if (!marker) return false;
    const DWORD deadline = GetTickCount() + 10000;
    bool fired = false;
    MSG msg;
    while (!fired && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        while (!fired && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == marker) {
                fired = true;
            } else {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        if (!fired) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    KillTimer(nullptr, marker);
    return fired;
}

int CountPosted(HWND wnd, UINT message, WPARAM* wParam = nullptr, LPARAM* lParam = nullptr)
{
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, wnd, message, message, PM_REMOVE)) {
        ++count;
        if (wParam) *wParam = msg.wParam;
        if (lParam) *lParam = msg.lParam;
    }
    return count;
}

bool RectIs(const RECT& r, LONG l, LONG t, LONG rr, LONG b)
{
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

#define EXPECT_RECT(r, l, t, rr, b) \
    EXPECT_TRUE(RectIs(r, l, t, rr, b)) << (r).left << "," << (r).top << "," << (r).right << "," << (r).bottom

// Runs the start-up configuration of the main window.
void Configure(CTaskbarNotifier& notifier, CWnd& owner)
{
    ASSERT_TRUE(notifier.CreatePopup(&owner));
    notifier.LoadSkin(IDB_SKIN_OFF);
    notifier.SetFonts();
    notifier.SetTextColors(0x00000000, 0x00C80000);
    const RECT textArea{10, 40, notifier.m_skinWidth - 10, notifier.m_skinHeight - 25};
    notifier.SetTextArea(textArea);
}

// A 32-bit top-down DIB in a memory DC, filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill) : m_width(width), m_dc(CreateCompatibleDC(nullptr))
    {
        m_bitmap = CreateTopDownDib(m_dc, width, height, &m_bits);
        m_previous = SelectObject(m_dc, m_bitmap);
        for (int i = 0; i < width * height; ++i) m_bits[i] = ToDib(fill);
    }
    ~Canvas()
    {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    COLORREF Pixel(int x, int y) const
    {
        GdiFlush();
        const DWORD v = m_bits[y * m_width + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

private:
    static DWORD ToDib(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

    int m_width;
    HDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    std::uint32_t* m_bits = nullptr;
};

// Counts the pixels of the window's text area that have exactly this colour.
int CountOnScreen(HWND wnd, const RECT& area, COLORREF colour)
{
    HDC dc = GetDC(wnd);
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (GetPixel(dc, x, y) == colour) ++count;
    ReleaseDC(wnd, dc);
    return count;
}

TEST(TaskbarNotifierTest, LoadSkinTakesTheSizeAndResetsTheTextArea)
{
    CTaskbarNotifier notifier;
    for (UINT id : {IDB_SKIN_OFF, IDB_SKIN_ON}) {
        notifier.SetTextArea(RECT{1, 2, 3, 4});
        EXPECT_TRUE(notifier.LoadSkin(id));
        EXPECT_FALSE(notifier.m_skin.IsEmpty());
        EXPECT_EQ(notifier.m_skinWidth, kSkinWidth);
        EXPECT_EQ(notifier.m_skinHeight, kSkinHeight);
        EXPECT_RECT(notifier.m_textArea, 0, 0, kSkinWidth, kSkinHeight);
    }
}

TEST(TaskbarNotifierTest, FailedLoadSkinDropsThePictureButKeepsItsSize)
{
    CTaskbarNotifier notifier;
    ASSERT_TRUE(notifier.LoadSkin(IDB_SKIN_ON));
    notifier.SetTextArea(RECT{10, 40, 203, 94});
    EXPECT_FALSE(notifier.LoadSkin(999));
    EXPECT_TRUE(notifier.m_skin.IsEmpty());
    EXPECT_EQ(notifier.m_skinWidth, kSkinWidth);
    EXPECT_EQ(notifier.m_skinHeight, kSkinHeight);
    EXPECT_RECT(notifier.m_textArea, 10, 40, 203, 94);
}

TEST(TaskbarNotifierTest, StartUpConfigurationAndTheNextLoadSkin)
{
    OwnerWindow owner;
    CTaskbarNotifier notifier;
    Configure(notifier, owner);
    EXPECT_EQ(notifier.m_owner, &owner);
    EXPECT_EQ(notifier.m_normalTextColor, 0x00000000u);
    EXPECT_EQ(notifier.m_hoverTextColor, 0x00C80000u);
    EXPECT_RECT(notifier.m_textArea, 10, 40, 203, 94);

    // Two regular 9-point Arial fonts, the hover one underlined.
    HDC screen = GetDC(nullptr);
    const LONG height = -std::abs(MulDiv(GetDeviceCaps(screen, LOGPIXELSY), 90, 720));
    ReleaseDC(nullptr, screen);
    LOGFONTA normal{}, hover{};
    ASSERT_NE(notifier.m_normalFont.GetLogFont(&normal), 0);
    ASSERT_NE(notifier.m_hoverFont.GetLogFont(&hover), 0);
    for (const LOGFONTA* lf : {&normal, &hover}) {
        EXPECT_STREQ(lf->lfFaceName, "Arial");
        EXPECT_EQ(lf->lfHeight, height);
        EXPECT_EQ(lf->lfWeight, FW_NORMAL);
        EXPECT_EQ(lf->lfItalic, 0);
        EXPECT_EQ(lf->lfCharSet, DEFAULT_CHARSET);
    }
    EXPECT_EQ(normal.lfUnderline, 0);
    EXPECT_EQ(hover.lfUnderline, 1);

    EXPECT_TRUE(notifier.LoadSkin(IDB_SKIN_ON));
    EXPECT_RECT(notifier.m_textArea, 0, 0, kSkinWidth, kSkinHeight);
}

TEST(TaskbarNotifierTest, CreatesAHiddenFramelessZeroSizedWindowOwnedByTheOwner)
{
    OwnerWindow owner;
    CTaskbarNotifier notifier;
    ASSERT_TRUE(notifier.CreatePopup(&owner));
    HWND popup = notifier.GetSafeHwnd();
    ASSERT_NE(popup, nullptr);

    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(popup, GWL_STYLE)) & ~WS_CLIPSIBLINGS, static_cast<DWORD>(WS_POPUP));
    EXPECT_EQ(GetWindowLongA(popup, GWL_EXSTYLE), 0);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner.GetSafeHwnd());
    EXPECT_FALSE(IsWindowVisible(popup));
    RECT rect{};
    GetWindowRect(popup, &rect);
    EXPECT_RECT(rect, 0, 0, 0, 0);
    EXPECT_EQ(GetWindowTextLengthA(popup), 0);
    EXPECT_EQ(notifier.m_handCursor.Get(), LoadCursorA(nullptr, IDC_HAND));
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(popup, GCLP_HCURSOR)), LoadCursorA(nullptr, IDC_ARROW));

    // Owned: it goes with its owner.
    owner.DestroyWindow();
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(notifier.GetSafeHwnd(), nullptr);
}

TEST(TaskbarNotifierTest, ReleasePostsOneClickToTheOwnerAndPressPostsNone)
{
    OwnerWindow owner;
    CTaskbarNotifier notifier;
    ASSERT_TRUE(notifier.CreatePopup(&owner));
    CountPosted(owner.GetSafeHwnd(), WM_NOTIFIER_CLICK);

    SendMessageA(notifier.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(CountPosted(owner.GetSafeHwnd(), WM_NOTIFIER_CLICK), 0);

    SendMessageA(notifier.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    WPARAM wParam = 1;
    LPARAM lParam = 1;
    EXPECT_EQ(CountPosted(owner.GetSafeHwnd(), WM_NOTIFIER_CLICK, &wParam, &lParam), 1);
    EXPECT_EQ(wParam, 0u);
    EXPECT_EQ(lParam, 0);
    // Nothing went to the popup itself or to the thread.
    EXPECT_EQ(CountPosted(nullptr, WM_NOTIFIER_CLICK), 0);
}

TEST(TaskbarNotifierTest, HandCursorOnlyOverTheClientArea)
{
    OwnerWindow owner;
    CTaskbarNotifier notifier;
    ASSERT_TRUE(notifier.CreatePopup(&owner));
    HWND popup = notifier.GetSafeHwnd();
    const HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    const HCURSOR sizing = LoadCursorA(nullptr, IDC_SIZENWSE);

    SetCursor(nullptr);
    EXPECT_EQ(SendMessageA(popup, WM_SETCURSOR, reinterpret_cast<WPARAM>(popup), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), hand);

    // Any other code gets the default processing, which picks its own cursor.
    SendMessageA(popup, WM_SETCURSOR, reinterpret_cast<WPARAM>(popup), MAKELPARAM(HTBOTTOMRIGHT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), sizing);
}

decltype(&LoadCursorA) g_loadCursor = nullptr;

HCURSOR WINAPI NoHandCursor(HINSTANCE instance, LPCSTR name)
{
    if (!instance && name == IDC_HAND) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return g_loadCursor(instance, name);
}

// Our rule: a hand that could not be loaded leaves the class's arrow, never a
// pointer that vanishes over the popup.
TEST(TaskbarNotifierTest, WithoutTheHandTheArrowStaysOverTheClientArea)
{
    OwnerWindow owner;
    CTaskbarNotifier notifier;
    {
        ImportPatch fault("user32.dll", "LoadCursorA", reinterpret_cast<void*>(&NoHandCursor));
        ASSERT_TRUE(fault.Applied()) << "the test program does not import LoadCursorA";
        g_loadCursor = fault.Original<decltype(&LoadCursorA)>();
        ASSERT_TRUE(notifier.CreatePopup(&owner));
    }
    ASSERT_EQ(notifier.m_handCursor.Get(), nullptr);
    HWND popup = notifier.GetSafeHwnd();
    SetCursor(nullptr);
    SendMessageA(popup, WM_SETCURSOR, reinterpret_cast<WPARAM>(popup), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

// Which notification changes the hover flag is the rule's table
// (CaptionHoverTest). Here: the window takes both notifications, repaints
// only on a change, and draws the caption in the colour of the flag, its
// own colours until others are set.
TEST(TaskbarNotifierTest, CaptionIsRepaintedInTheColourOfTheHoverFlagOnlyWhenItChanges)
{
    struct Case {
        const char* what;
        bool set;
        COLORREF normal;
        COLORREF hover;
    };
    // None of these is a colour of the test skin (its blue is 0x40, its
    // green stays below 240).
    const Case cases[] = {
        {"colours set", true, RGB(0, 255, 0), RGB(0, 0, 200)},
        {"colours never set", false, 0x00B59285, 0x006A240A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnerWindow owner;
        ObservedNotifier notifier;
        ASSERT_TRUE(notifier.CreatePopup(&owner));
        ASSERT_TRUE(notifier.LoadSkin(IDB_SKIN_OFF));
        notifier.SetFonts();
        if (c.set) notifier.SetTextColors(c.normal, c.hover);
        HWND popup = notifier.GetSafeHwnd();
        notifier.m_caption = "MMMMMMMM";
        SetWindowPos(popup, HWND_TOPMOST, 100, 100, kSkinWidth, kSkinHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        HandleQueued();
        EXPECT_GT(CountOnScreen(popup, notifier.m_textArea, c.normal), 0);
        EXPECT_EQ(CountOnScreen(popup, notifier.m_textArea, c.hover), 0);

        struct Step {
            UINT message;
            int paints;
            bool hoverLook;
        };
        const Step steps[] = {{WM_MOUSEHOVER, 1, true}, {WM_MOUSEHOVER, 0, true}, {WM_MOUSELEAVE, 1, false}};
        for (const Step& step : steps) {
            const int before = notifier.paints;
            EXPECT_EQ(SendMessageA(popup, step.message, 0, MAKELPARAM(5, 5)), 0);
            EXPECT_EQ(notifier.paints - before, step.paints) << std::hex << step.message;
            HandleQueued();
            const COLORREF shown = step.hoverLook ? c.hover : c.normal;
            const COLORREF gone = step.hoverLook ? c.normal : c.hover;
            EXPECT_GT(CountOnScreen(popup, notifier.m_textArea, shown), 0) << std::hex << step.message;
            EXPECT_EQ(CountOnScreen(popup, notifier.m_textArea, gone), 0) << std::hex << step.message;
        }

        // The empty caption draws nothing: the popup shows the skin alone.
        notifier.m_caption.Empty();
        RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        HandleQueued();
        EXPECT_EQ(CountOnScreen(popup, notifier.m_textArea, c.normal), 0);
    }
}

TEST(TaskbarNotifierTest, EraseCopiesTheWholeSkinAtItsOwnSize)
{
    OwnerWindow owner;
    CTaskbarNotifier notifier;
    ASSERT_TRUE(notifier.CreatePopup(&owner));
    const COLORREF marker = RGB(1, 250, 3);

    struct Case {
        UINT id;
        BYTE blue;
    };
    for (const Case& c : {Case{IDB_SKIN_OFF, kOffBlue}, Case{IDB_SKIN_ON, kOnBlue}}) {
        ASSERT_TRUE(notifier.LoadSkin(c.id));
        Canvas canvas(kSkinWidth + 5, kSkinHeight + 5, marker);
        EXPECT_EQ(SendMessageA(notifier.GetSafeHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), TRUE);
        int wrong = 0;
        for (int y = 0; y < kSkinHeight; ++y)
            for (int x = 0; x < kSkinWidth; ++x)
                if (canvas.Pixel(x, y) != SkinPixel(x, y, c.blue)) ++wrong;
        EXPECT_EQ(wrong, 0) << c.id;
        EXPECT_EQ(canvas.Pixel(0, 0), SkinPixel(0, 0, c.blue));
        EXPECT_EQ(canvas.Pixel(212, 118), SkinPixel(212, 118, c.blue));
        // Nothing outside the skin's own size.
        EXPECT_EQ(canvas.Pixel(kSkinWidth, 0), marker);
        EXPECT_EQ(canvas.Pixel(0, kSkinHeight), marker);
    }

    // Without a skin the background counts as erased and is left alone.
    EXPECT_FALSE(notifier.LoadSkin(999));
    Canvas canvas(8, 8, marker);
    EXPECT_EQ(SendMessageA(notifier.GetSafeHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), TRUE);
    EXPECT_EQ(canvas.Pixel(0, 0), marker);
}

// Stand-ins for the calls the erase makes, each saying no as the system does
// when it is out of resources; the select only for the skin.
HBITMAP g_skin = nullptr;
decltype(&SelectObject) g_selectObject = nullptr;

HDC WINAPI NoMemoryDC(HDC)
{
    return nullptr;
}
HGDIOBJ WINAPI NoSkinSelect(HDC dc, HGDIOBJ object)
{
    return object == g_skin ? nullptr : g_selectObject(dc, object);
}
BOOL WINAPI NoBlit(HDC, int, int, int, int, HDC, int, int, DWORD)
{
    return FALSE;
}

// Our rule: the erase says it erased only when the skin was copied, so that
// the window stays marked as still to be erased.
TEST(TaskbarNotifierTest, EraseThatCouldNotCopyTheSkinSaysSo)
{
    OwnerWindow owner;
    CTaskbarNotifier notifier;
    ASSERT_TRUE(notifier.CreatePopup(&owner));
    ASSERT_TRUE(notifier.LoadSkin(IDB_SKIN_ON));
    g_skin = notifier.m_skin.GetSafeHandle();
    const COLORREF marker = RGB(1, 250, 3);

    struct Case {
        const char* library;
        const char* function;
        void* standIn;
    };
    const Case cases[] = {
        {"gdi32.dll", "CreateCompatibleDC", reinterpret_cast<void*>(&NoMemoryDC)},
        {"gdi32.dll", "SelectObject", reinterpret_cast<void*>(&NoSkinSelect)},
        {"gdi32.dll", "BitBlt", reinterpret_cast<void*>(&NoBlit)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        Canvas canvas(kSkinWidth, kSkinHeight, marker);
        {
            ImportPatch fault(c.library, c.function, c.standIn);
            ASSERT_TRUE(fault.Applied()) << "the test program does not import it";
            g_selectObject = fault.Original<decltype(&SelectObject)>();
            EXPECT_EQ(SendMessageA(notifier.GetSafeHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0),
                      FALSE);
        }
        EXPECT_EQ(canvas.Pixel(0, 0), marker);
        // With the call answering again, the same erase is done and says so.
        EXPECT_EQ(SendMessageA(notifier.GetSafeHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), TRUE);
        EXPECT_EQ(canvas.Pixel(0, 0), SkinPixel(0, 0, kOnBlue));
    }
}

// The key-press road: LoadSkin, HidePopup, ShowPopup, then the timers run the
// sequence to its end.
TEST(TaskbarNotifierTest, ShowPopupRunsAWholeSequenceOnItsTimers)
{
    OwnerWindow owner;
    ObservedNotifier notifier;
    Configure(notifier, owner);
    HWND popup = notifier.GetSafeHwnd();
    HWND active = GetActiveWindow();

    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const TaskbarPlacement placement =
        ChoosePlacement(WorkArea{work.left, work.top, work.right, work.bottom},
                        ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    ASSERT_EQ(placement, TaskbarPlacement::TaskbarBottom) << "expects a desktop without a side or top taskbar";

    notifier.LoadSkin(IDB_SKIN_ON);
    notifier.HidePopup();
    notifier.ShowPopup();
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_NE(GetActiveWindow(), popup);
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(notifier.m_animation.m_startX, work.right - kSkinWidth);
    EXPECT_EQ(notifier.m_animation.m_startY, work.bottom);
    EXPECT_EQ(notifier.m_animation.m_showInterval, 8u);

    // About 0.6 s in, 3 s shown, 0.6 s out; Wine's timers may be coarser.
    const DWORD deadline = GetTickCount() + 20000;
    MSG msg;
    while (notifier.m_animation.m_state != PopupState::Hidden || !notifier.sawWaiting) {
        if (static_cast<LONG>(deadline - GetTickCount()) <= 0) break;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(1);
    }
    ASSERT_EQ(notifier.m_animation.m_state, PopupState::Hidden) << "sequence did not end in time";
    EXPECT_TRUE(notifier.sawAppearing);
    EXPECT_TRUE(notifier.sawWaiting);
    EXPECT_TRUE(notifier.shownVisible);
    EXPECT_RECT(notifier.shownRect, work.right - kSkinWidth, work.bottom - 120, work.right, work.bottom - 1);
    EXPECT_GE(notifier.ticks, 61 + 1 + 61);

    // Hidden at the start position with the skin's size, no timer left.
    EXPECT_FALSE(IsWindowVisible(popup));
    RECT rect{};
    GetWindowRect(popup, &rect);
    EXPECT_RECT(rect, work.right - kSkinWidth, work.bottom, work.right, work.bottom + kSkinHeight);
    for (UINT_PTR id : {IDT_SLIDE_IN, IDT_STAY, IDT_SLIDE_OUT}) EXPECT_FALSE(KillTimer(popup, id)) << id;
}

// Our rule: a hide stops every animation timer, including one that runs in a
// stage whose state names another.
TEST(TaskbarNotifierTest, HidePopupLeavesNoTimerRunning)
{
    OwnerWindow owner;
    ObservedNotifier notifier;
    Configure(notifier, owner);
    HWND popup = notifier.GetSafeHwnd();

    notifier.ShowPopup();  // still Hidden, IDT_SLIDE_IN running
    ASSERT_EQ(notifier.m_animation.m_state, PopupState::Hidden);
    notifier.HidePopup();
    EXPECT_FALSE(IsWindowVisible(popup));
    RECT rect{};
    GetWindowRect(popup, &rect);
    EXPECT_RECT(rect, 0, 0, 0, 0);
    const int ticks = notifier.ticks;
    ASSERT_TRUE(PumpPastMarkerTimer());
    EXPECT_EQ(notifier.ticks, ticks);
    for (UINT_PTR id : {IDT_SLIDE_IN, IDT_STAY, IDT_SLIDE_OUT}) EXPECT_FALSE(KillTimer(popup, id)) << id;
}

// SetTimer as the system answers when it cannot set the timer this test
// names; every other timer, the test's own included, is set as ever.
UINT_PTR g_refusedTimer = 0;
int g_refusals = 0;
decltype(&SetTimer) g_setTimer = nullptr;

UINT_PTR WINAPI RefusingSetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (wnd && id == g_refusedTimer) {
        ++g_refusals;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return g_setTimer(wnd, id, elapse, proc);
}

// Handles this thread's messages until pred holds or the time is up.
template <typename Pred> bool PumpUntil(DWORD ms, Pred pred)
{
    const DWORD deadline = GetTickCount() + ms;
    MSG msg;
    while (!pred()) {
        if (static_cast<LONG>(deadline - GetTickCount()) <= 0) return false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

// Our rule: a timer that cannot be set would leave the popup shown and
// topmost with nothing to end it; it is hidden at once instead, with no timer
// of its own left, and the next show runs again.
TEST(TaskbarNotifierTest, ATimerThatCannotBeSetHidesThePopupAtOnce)
{
    OwnerWindow owner;
    ObservedNotifier notifier;
    Configure(notifier, owner);
    HWND popup = notifier.GetSafeHwnd();
    ImportPatch fault("user32.dll", "SetTimer", reinterpret_cast<void*>(&RefusingSetTimer));
    ASSERT_TRUE(fault.Applied()) << "the test program does not import SetTimer";
    g_setTimer = fault.Original<decltype(&SetTimer)>();

    for (UINT_PTR refused : {IDT_SLIDE_IN, IDT_STAY, IDT_SLIDE_OUT}) {
        SCOPED_TRACE(refused);
        g_refusedTimer = refused;
        g_refusals = 0;
        notifier.LoadSkin(IDB_SKIN_ON);
        notifier.HidePopup();
        notifier.ShowPopup();
        // The slide-in takes about 0.6 s and the stay 3 s.
        ASSERT_TRUE(PumpUntil(20000, [] { return g_refusals > 0; })) << "the timer was never asked for";
        EXPECT_EQ(g_refusals, 1);
        EXPECT_FALSE(IsWindowVisible(popup));
        EXPECT_EQ(notifier.m_animation.m_state, PopupState::Hidden);
        for (UINT_PTR id : {IDT_SLIDE_IN, IDT_STAY, IDT_SLIDE_OUT}) EXPECT_FALSE(KillTimer(popup, id)) << id;
        const int ticks = notifier.ticks;
        ASSERT_TRUE(PumpPastMarkerTimer());
        EXPECT_EQ(notifier.ticks, ticks);
        EXPECT_FALSE(IsWindowVisible(popup));

        // The next press slides in as ever.
        g_refusedTimer = 0;
        notifier.ShowPopup();
        EXPECT_TRUE(IsWindowVisible(popup));
        EXPECT_TRUE(PumpUntil(5000, [&] { return notifier.m_animation.m_state == PopupState::Waiting; }));
        notifier.HidePopup();
    }
}

// Our rule: with no picture there is nothing to show.
TEST(TaskbarNotifierTest, ShowPopupWithoutASkinShowsNothing)
{
    OwnerWindow owner;
    ObservedNotifier notifier;
    ASSERT_TRUE(notifier.CreatePopup(&owner));
    notifier.m_caption = "x";
    notifier.ShowPopup();
    EXPECT_TRUE(notifier.m_caption.IsEmpty());
    EXPECT_EQ(notifier.m_animation.m_stayTime, 3000u);
    EXPECT_FALSE(IsWindowVisible(notifier.GetSafeHwnd()));
    ASSERT_TRUE(PumpPastMarkerTimer());
    EXPECT_EQ(notifier.ticks, 0);
    // Nor any slower timer that has not fired yet.
    for (UINT_PTR id : {IDT_SLIDE_IN, IDT_STAY, IDT_SLIDE_OUT})
        EXPECT_FALSE(KillTimer(notifier.GetSafeHwnd(), id)) << id;
}

}  // namespace
