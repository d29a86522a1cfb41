// Private window classes: one class per set of parameters, with names that
// stay valid for the rest of the process, and windows of those classes
// reaching their objects.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/ImportPatch.h"
#include "tests/ThreadWindows.h"
#include "winlib/Wnd.h"
#include "winlib/WinApp.h"

namespace {

struct Params {
    UINT style;
    HCURSOR cursor;
    HBRUSH background;
    HICON icon;
};

WNDCLASSA ClassInfo(LPCSTR name)
{
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(AfxGetInstanceHandle(), name, &wc)) << name;
    return wc;
}

TEST(WndClassTest, EqualParametersShareOneClassAndDifferentOnesDoNot)
{
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
    const HICON app = LoadIconA(nullptr, IDI_APPLICATION);
    // Each differs from the first in one parameter.
    const Params params[] = {
        {0, arrow, window, nullptr},   {CS_DBLCLKS, arrow, window, nullptr},
        {0, nullptr, window, nullptr}, {0, arrow, GetSysColorBrush(COLOR_BTNFACE), nullptr},
        {0, arrow, window, app},       {0, nullptr, nullptr, nullptr},
    };

    std::vector<LPCSTR> names;
    std::vector<std::string> texts;
    for (const Params& p : params) {
        LPCSTR name = AfxRegisterWndClass(p.style, p.cursor, p.background, p.icon);
        ASSERT_NE(name, nullptr);
        names.push_back(name);
        texts.emplace_back(name);

        const WNDCLASSA wc = ClassInfo(name);
        EXPECT_EQ(wc.style, p.style) << name;
        EXPECT_EQ(wc.hCursor, p.cursor) << name;
        EXPECT_EQ(wc.hbrBackground, p.background) << name;
        EXPECT_EQ(wc.hIcon, p.icon) << name;
        EXPECT_EQ(wc.lpfnWndProc, &CWnd::StaticWindowProc) << name;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_STRNE(names[i], names[j]) << i << " and " << j;
        }
    }

    // Asking again, in another order, hands back the very same names, and
    // every name still reads as it did.
    for (size_t i = names.size(); i-- > 0;) {
        const Params& p = params[i];
        EXPECT_EQ(AfxRegisterWndClass(p.style, p.cursor, p.background, p.icon), names[i]);
    }
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(texts[i], names[i]);
}

TEST(WndClassTest, ManyClassesLeaveEarlierNamesInPlace)
{
    // Many registrations: the table grows without moving earlier names.
    const LPCSTR first = AfxRegisterWndClass(CS_HREDRAW);
    const std::string firstText = first;
    for (UINT i = 0; i < 64; ++i) {
        const LPCSTR name =
            AfxRegisterWndClass(CS_HREDRAW, nullptr, reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(i + 1)));
        ASSERT_NE(name, nullptr);
        EXPECT_NE(name, first);
    }
    EXPECT_EQ(AfxRegisterWndClass(CS_HREDRAW), first);
    EXPECT_EQ(firstText, first);
}

// A window object that records the messages that reach its handlers.
class CRecordingWnd : public CWnd {
public:
    std::vector<UINT> seen;

protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_CREATE || message == WM_APP) seen.push_back(message);
        if (message == WM_APP) {
            result = 42;
            return true;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
};

TEST(WndClassTest, WindowsOfTheClassReachTheirObjects)
{
    LPCSTR name = AfxRegisterWndClass(0);
    CRecordingWnd a;
    CRecordingWnd b;
    ASSERT_TRUE(a.CreateEx(0, name, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(b.CreateEx(0, name, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));

    EXPECT_EQ(SendMessageA(a.GetSafeHwnd(), WM_APP, 0, 0), 42);
    EXPECT_EQ(a.seen, (std::vector<UINT>{WM_CREATE, WM_APP}));
    EXPECT_EQ(b.seen, (std::vector<UINT>{WM_CREATE}));

    EXPECT_TRUE(a.DestroyWindow());
    EXPECT_EQ(a.GetSafeHwnd(), nullptr);
    EXPECT_NE(b.GetSafeHwnd(), nullptr);
}

BOOL WINAPI RefuseSetProp(HWND, LPCSTR, HANDLE)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

TEST(WndClassTest, AWindowThatCannotBeBoundToItsObjectIsNotCreated)
{
    LPCSTR name = AfxRegisterWndClass(0);
    const int before = ThreadWindows();
    CRecordingWnd refused;
    {
        ImportPatch refuse("user32.dll", "SetPropA", reinterpret_cast<const void*>(&RefuseSetProp));
        ASSERT_TRUE(refuse.Applied());
        EXPECT_FALSE(refused.CreateEx(0, name, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    }
    EXPECT_EQ(refused.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(refused.seen.empty());
    EXPECT_EQ(ThreadWindows(), before) << "a window runs without its object";

    // The same object is created once the property can be set.
    EXPECT_TRUE(refused.CreateEx(0, name, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(refused.seen, (std::vector<UINT>{WM_CREATE}));
    EXPECT_TRUE(refused.DestroyWindow());
}

BOOL WINAPI RefuseTlsSetValue(DWORD, LPVOID)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

ATOM WINAPI RefuseRegisterClass(const WNDCLASSA*)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

TEST(WndClassTest, NoWindowIsReportedAsCreatedThatWasNotMadeAndBound)
{
    const int before = ThreadWindows();
    LPCSTR name = AfxRegisterWndClass(0);
    CRecordingWnd wnd;
    {
        // The object cannot reach the window through this thread's slot.
        ImportPatch refuse("kernel32.dll", "TlsSetValue", reinterpret_cast<const void*>(&RefuseTlsSetValue));
        ASSERT_TRUE(refuse.Applied());
        EXPECT_FALSE(wnd.CreateEx(0, name, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    }
    // The class of another library: its windows never reach an object.
    EXPECT_FALSE(wnd.CreateEx(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // A class that could not be registered.
    EXPECT_FALSE(wnd.CreateEx(0, nullptr, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(wnd.seen.empty());
    EXPECT_EQ(ThreadWindows(), before) << "a window was left behind";
}

TEST(WndClassTest, AClassThatCouldNotBeRegisteredHasNoNameUntilItIs)
{
    // Parameters no other test uses, so that the class is new here.
    const auto brush = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(0x7A7A));
    {
        ImportPatch refuse("user32.dll", "RegisterClassA", reinterpret_cast<const void*>(&RefuseRegisterClass));
        ASSERT_TRUE(refuse.Applied());
        EXPECT_EQ(AfxRegisterWndClass(CS_VREDRAW, nullptr, brush), nullptr);
    }
    const LPCSTR name = AfxRegisterWndClass(CS_VREDRAW, nullptr, brush);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(ClassInfo(name).hbrBackground, brush);
    CRecordingWnd wnd;
    EXPECT_TRUE(wnd.CreateEx(0, name, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_TRUE(wnd.DestroyWindow());
}

}  // namespace
