// The announcement's calls, seen at the entry points: the system's are
// replaced by recording ones, so the UI Automation and live-region calls
// that Wine does not carry out are checked for their arguments and order,
// and the real popup for when it announces and what its window is named.
#include "app/Messages.h"
#include "app/Resource.h"
#include "notifier/PopupAnnouncer.h"
#include "notifier/TaskbarNotifier.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include <cstdio>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
constexpr DWORD kAlert = 0x0002;              // EVENT_SYSTEM_ALERT

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

std::string Hex(const void* value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", value);
    return buffer;
}

// What the recording entry points were called with, one line a call, and
// what they answer.
struct Recording {
    std::vector<std::string> calls;
    HRESULT raiseAnswer = S_OK;
    HRESULT markAnswer = S_OK;
    // The popup's window at each event: its text, whether it was visible
    // and its width.
    std::vector<std::string> windowAtEvent;
};
Recording* g_recording = nullptr;

void Record(const std::string& call)
{
    g_recording->calls.push_back(call);
}

class FakeProvider : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        Record("Release(provider)");
        return 1;
    }
};
FakeProvider g_provider;

// The annotation services: only SetHwndProp and Release are expected.
class FakePropServices : public IAccPropServices {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        Record("Release(services)");
        return 1;
    }
    HRESULT STDMETHODCALLTYPE SetHwndProp(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp,
                                          VARIANT var) override
    {
        // LiveSetting_Property_GUID, as the documentation gives it.
        const GUID liveSetting = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
        Record("SetHwndProp(" + Hex(hwnd) + ", " + std::to_string(static_cast<LONG>(idObject)) + ", " +
               std::to_string(idChild) + ", " + (IsEqualGUID(idProp, liveSetting) ? "LiveSetting" : "other") + ", vt " +
               std::to_string(var.vt) + " " + std::to_string(var.lVal) + ")");
        return g_recording->markAnswer;
    }
#define UNEXPECTED(...)                     \
    {                                       \
        Record("unexpected services call"); \
        return E_NOTIMPL;                   \
    }
    HRESULT STDMETHODCALLTYPE SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE
        SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE SetHwndPropStr(HWND, DWORD, DWORD, MSAAPROPID, LPCWSTR) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE
        SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE ClearHwndProps(HWND, DWORD, DWORD, const MSAAPROPID*, int) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE
        DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE
        SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override
        UNEXPECTED() HRESULT STDMETHODCALLTYPE DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override
        UNEXPECTED()
#undef UNEXPECTED
};
FakePropServices g_services;

HRESULT WINAPI FakeHostProvider(HWND hwnd, IUnknown** provider)
{
    Record("UiaHostProviderFromHwnd(" + Hex(hwnd) + ")");
    *provider = &g_provider;
    return S_OK;
}

HRESULT WINAPI FakeRaiseNotification(IUnknown* provider, int kind, int processing, BSTR text, BSTR activity)
{
    Record(std::string("UiaRaiseNotificationEvent(") + (provider == &g_provider ? "provider" : "other") + ", " +
           std::to_string(kind) + ", " + std::to_string(processing) + ", " + Narrow(text) + ", " + Narrow(activity) +
           ")");
    return g_recording->raiseAnswer;
}

// Strings the announcer owns: made and freed through these, counted.
BSTR WINAPI FakeAllocString(const OLECHAR* text)
{
    Record("SysAllocString(" + Narrow(text) + ")");
    static std::list<std::wstring> made;  // never moves what it holds
    made.emplace_back(text);
    return const_cast<BSTR>(made.back().c_str());
}

void WINAPI FakeFreeString(BSTR text)
{
    Record("SysFreeString(" + Narrow(text) + ")");
}

HRESULT WINAPI FakeCoInitializeEx(void*, DWORD model)
{
    Record("CoInitializeEx(" + std::to_string(model) + ")");
    return S_OK;
}

void WINAPI FakeCoUninitialize()
{
    Record("CoUninitialize()");
}

HRESULT WINAPI FakeCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    const bool right = IsEqualGUID(clsid, CLSID_AccPropServices) && IsEqualGUID(iid, IID_IAccPropServices);
    Record(std::string("CoCreateInstance(") + (right ? "AccPropServices" : "other") + ", " +
           (outer ? "outer" : "no outer") + ", " + std::to_string(context) + ")");
    *out = right ? static_cast<IAccPropServices*>(&g_services) : nullptr;
    return right ? S_OK : E_NOINTERFACE;
}

void WINAPI FakeNotifyWinEvent(DWORD event, HWND hwnd, LONG object, LONG child)
{
    char text[64] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    RECT r{};
    GetWindowRect(hwnd, &r);
    g_recording->windowAtEvent.push_back(std::string(text) + (IsWindowVisible(hwnd) ? ", visible, " : ", hidden, ") +
                                         std::to_string(r.right - r.left) + " wide");
    char line[96];
    std::snprintf(line, sizeof line, "NotifyWinEvent(0x%lx, %s, %ld, %ld)", event, Hex(hwnd).c_str(), object, child);
    Record(line);
}

// The system as a test describes it: which entry points exist, the flag and
// the version. Every look-up is recorded.
class FakeEntries : public CAccessibilityEntries {
public:
    bool reader = true;
    bool windows8 = true;
    std::set<std::string> missing;  // function names the system lacks
    std::vector<std::string> lookups;
    int flagReads = 0;

    bool ScreenReaderRunning() override
    {
        ++flagReads;
        return reader;
    }
    bool Windows8OrLater() override { return windows8; }
    FARPROC Find(const char* library, const char* function) override
    {
        lookups.push_back(std::string(library) + "!" + function);
        if (missing.count(function)) return nullptr;
        static const std::map<std::string, void*> table = {
            {"UiaHostProviderFromHwnd", reinterpret_cast<void*>(&FakeHostProvider)},
            {"UiaRaiseNotificationEvent", reinterpret_cast<void*>(&FakeRaiseNotification)},
            {"SysAllocString", reinterpret_cast<void*>(&FakeAllocString)},
            {"SysFreeString", reinterpret_cast<void*>(&FakeFreeString)},
            {"CoInitializeEx", reinterpret_cast<void*>(&FakeCoInitializeEx)},
            {"CoUninitialize", reinterpret_cast<void*>(&FakeCoUninitialize)},
            {"CoCreateInstance", reinterpret_cast<void*>(&FakeCoCreateInstance)},
            {"NotifyWinEvent", reinterpret_cast<void*>(&FakeNotifyWinEvent)},
        };
        auto found = table.find(function);
        return found == table.end() ? nullptr : reinterpret_cast<FARPROC>(found->second);
    }
};

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override { g_recording = &m_recording; }
    void TearDown() override { g_recording = nullptr; }
    Recording m_recording;
};

using PopupAnnouncerTest = RecordingTest;

std::string Lines(const std::vector<std::string>& calls)
{
    std::string out;
    for (const std::string& c : calls) out += "\n  " + c;
    return out;
}

// The first mechanism the system offers and takes, with each call's
// arguments; a second announcement repeats only what each needs again.
TEST_F(PopupAnnouncerTest, OneMechanismCarriesEachAnnouncementInTheOrderOfPreference)
{
    const HWND w = reinterpret_cast<HWND>(0x1234);
    const std::string hwnd = Hex(w);
    const std::string notification[] = {
        "UiaHostProviderFromHwnd(" + hwnd + ")",
        "SysAllocString(Camera off)",
        "SysAllocString(Tavrin.CameraState)",
        // NotificationKind_ActionCompleted, NotificationProcessing_MostRecent
        "UiaRaiseNotificationEvent(provider, 2, 3, Camera off, Tavrin.CameraState)",
        "SysFreeString(Tavrin.CameraState)",
        "SysFreeString(Camera off)",
        "Release(provider)",
    };
    const std::string mark[] = {
        "CoInitializeEx(2)",                               // COINIT_APARTMENTTHREADED
        "CoCreateInstance(AccPropServices, no outer, 1)",  // CLSCTX_INPROC_SERVER
        // OBJID_CLIENT, CHILDID_SELF, VT_I4 Assertive
        "SetHwndProp(" + hwnd + ", -4, 0, LiveSetting, vt 3 2)",
        "Release(services)",
        "CoUninitialize()",
    };
    const std::string liveChange = "NotifyWinEvent(0x8019, " + hwnd + ", -4, 0)";
    const std::string alert = "NotifyWinEvent(0x2, " + hwnd + ", -4, 0)";
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<std::string> notified(std::begin(notification), std::end(notification));
    const std::vector<std::string> marked(std::begin(mark), std::end(mark));
    std::vector<std::string> failedNotification = notified;
    failedNotification.erase(failedNotification.begin() + 4, failedNotification.end());
    failedNotification.insert(failedNotification.end(), notified.begin() + 4, notified.end());

    struct Case {
        const char* what;
        std::set<std::string> missing;
        bool windows8;
        HRESULT raiseAnswer;
        HRESULT markAnswer;
        std::vector<std::string> first;   // calls of the first announcement
        std::vector<std::string> second;  // of the second
    };
    const Case cases[] = {
        {"Windows 10 1709 and later: the notification alone", {}, true, S_OK, S_OK, notified, notified},
        {"Windows 8: the popup marked a live region once, its change raised each time",
         {"UiaRaiseNotificationEvent"},
         true,
         S_OK,
         S_OK,
         join({marked, {liveChange}}),
         {liveChange}},
        {"Windows 8 refusing the mark: the alert, the mark not tried again",
         {"UiaRaiseNotificationEvent"},
         true,
         S_OK,
         E_NOTIMPL,
         join({marked, {alert}}),
         {alert}},
        {"Windows 7: the alert, nothing of COM", {"UiaRaiseNotificationEvent"}, false, S_OK, S_OK, {alert}, {alert}},
        {"a notification the system refuses: the next mechanism",
         {},
         true,
         E_FAIL,
         S_OK,
         join({failedNotification, marked, {liveChange}}),
         join({failedNotification, {liveChange}})},
        {"no UI Automation library, no COM: the alert",
         {"UiaRaiseNotificationEvent", "CoCreateInstance"},
         true,
         S_OK,
         S_OK,
         {alert},
         {alert}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEntries entries;
        entries.missing = c.missing;
        entries.windows8 = c.windows8;
        m_recording = {};
        m_recording.raiseAnswer = c.raiseAnswer;
        m_recording.markAnswer = c.markAnswer;
        CPopupAnnouncer announcer;
        announcer.UseEntries(entries);

        announcer.Announce(w, "Camera off");
        EXPECT_EQ(m_recording.calls, c.first) << Lines(m_recording.calls);
        m_recording.calls.clear();
        announcer.Announce(w, "Camera off");
        EXPECT_EQ(m_recording.calls, c.second) << Lines(m_recording.calls);
        // The announcer never reads the flag itself: the popup does, per show.
        EXPECT_EQ(entries.flagReads, 0);
    }
}

// A hidden window standing in for the main window.
class OwnerWindow : public CWnd {
public:
    OwnerWindow() { CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr); }
};

// Handles this thread's messages one at a time until cond holds or ms have
// passed: it stops right after the message that made it hold.
template <class Cond> bool PumpUntil(DWORD ms, Cond cond)
{
    const DWORD start = GetTickCount();
    MSG msg;
    while (!cond()) {
        if (GetTickCount() - start >= ms) return false;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    return true;
}

std::string WindowText(HWND w)
{
    char text[64] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

class AnnouncingPopupTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        // The alert is the one mechanism here, so each announcement is one call.
        m_entries.missing = {"UiaRaiseNotificationEvent"};
        m_entries.windows8 = false;
        m_notifier.m_announcer.UseEntries(m_entries);
        ASSERT_TRUE(m_notifier.CreatePopup(&m_owner));
        m_notifier.LoadSkin(IDB_SKIN_OFF);
        m_popup = m_notifier.GetSafeHwnd();
    }
    void TearDown() override
    {
        m_notifier.HidePopup();
        RecordingTest::TearDown();
    }

    // A press as the main window makes it.
    void Press(const char* words)
    {
        m_notifier.HidePopup();
        m_notifier.AnnounceOnShow(words);
        m_notifier.ShowPopup();
    }
    // Until the popup is fully out: its first placement and anything posted
    // then have long been handled.
    bool UntilOut()
    {
        return PumpUntil(4000, [&] { return m_notifier.m_animation.m_state == PopupState::Waiting; });
    }

    FakeEntries m_entries;
    OwnerWindow m_owner;
    CTaskbarNotifier m_notifier;
    HWND m_popup = nullptr;
};

TEST_F(AnnouncingPopupTest, WithoutAScreenReaderNothingIsLookedUpAndTheWindowStaysUnnamed)
{
    m_entries.reader = false;
    Press("Camera off");
    ASSERT_TRUE(UntilOut());
    m_notifier.HidePopup();
    EXPECT_EQ(m_entries.flagReads, 1);
    EXPECT_TRUE(m_entries.lookups.empty()) << Lines(m_entries.lookups);
    EXPECT_TRUE(m_recording.calls.empty()) << Lines(m_recording.calls);
    EXPECT_EQ(WindowText(m_popup), "");
}

TEST_F(AnnouncingPopupTest, AShowIsAnnouncedOnceOnTheScreenUnderItsWordsAndTheHideSaysNothing)
{
    Press("Camera off");
    ASSERT_TRUE(UntilOut());
    // Announced once, after the popup was placed on the screen, named then.
    const std::string alert = "NotifyWinEvent(0x2, " + Hex(m_popup) + ", -4, 0)";
    EXPECT_EQ(m_recording.calls, std::vector<std::string>{alert}) << Lines(m_recording.calls);
    ASSERT_EQ(m_recording.windowAtEvent.size(), 1u);
    EXPECT_EQ(m_recording.windowAtEvent[0], "Camera off, visible, 213 wide");
    EXPECT_EQ(WindowText(m_popup), "Camera off");

    // Hidden: nothing raised, the name kept.
    m_notifier.HidePopup();
    PumpUntil(200, [] { return false; });
    EXPECT_EQ(m_recording.calls.size(), 1u) << Lines(m_recording.calls);
    EXPECT_EQ(WindowText(m_popup), "Camera off");
    // No show without words is announced (a press always brings words; a
    // show without them says nothing and leaves the name).
    m_notifier.AnnounceOnShow(nullptr);
    m_notifier.ShowPopup();
    ASSERT_TRUE(UntilOut());
    EXPECT_EQ(m_recording.calls.size(), 1u) << Lines(m_recording.calls);
}

TEST_F(AnnouncingPopupTest, TwoQuickPressesAnnounceTheSecondStateOnly)
{
    Press("Camera off");
    // The first show's placement comes with its first tick; the second
    // press restarts it before any tick.
    Press("Camera on");
    ASSERT_TRUE(UntilOut());
    ASSERT_EQ(m_recording.windowAtEvent.size(), 1u) << Lines(m_recording.calls);
    EXPECT_EQ(m_recording.windowAtEvent[0], "Camera on, visible, 213 wide");

    // Again, the second press once the first's message is on its way: the
    // first's placement has posted, the second's words are the ones spoken.
    m_recording = {};
    Press("Camera off");
    ASSERT_TRUE(PumpUntil(4000, [&] { return m_notifier.m_animation.m_state == PopupState::Appearing; }));
    MSG queued;
    EXPECT_TRUE(PeekMessageA(&queued, m_popup, WM_NOTIFIER_ANNOUNCE, WM_NOTIFIER_ANNOUNCE, PM_NOREMOVE));
    EXPECT_TRUE(m_recording.calls.empty()) << Lines(m_recording.calls);
    Press("Camera on");
    ASSERT_TRUE(UntilOut());
    ASSERT_EQ(m_recording.windowAtEvent.size(), 1u) << Lines(m_recording.calls);
    EXPECT_EQ(m_recording.windowAtEvent[0], "Camera on, visible, 213 wide");
}

}  // namespace
