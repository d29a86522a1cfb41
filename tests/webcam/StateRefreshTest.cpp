#include "webcam/StateRefresh.h"

#include "BridgeSim.h"
#include "app/Resource.h"
#include "app/TavrinDlg.h"
#include "sim/rig/TopDownDib.h"
#include "tests/ImportPatch.h"
#include "tests/tray/FakeTrayPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

// The shell requests made since the last look.
std::vector<TrayRequest> Take(FakeTrayPlatform& shell)
{
    return std::exchange(shell.requests, {});
}

HICON ResourceIcon(UINT id)
{
    return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

// The pixels of a skin, to tell which one the popup holds.
std::vector<std::uint32_t> ResourceSkin(UINT id)
{
    HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    std::vector<std::uint32_t> pixels = ReadTopDownPixels(bitmap);
    DeleteObject(bitmap);
    return pixels;
}

// The main window object as the program builds it, with the real tray icon
// set (only the shell replaced), the real popup and the real bridge query
// against the stand-in library.
class StateRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(ResourceIcon(IDI_WEBCAM_ON), nullptr);
        ASSERT_NE(ResourceIcon(IDI_WEBCAM_OFF), nullptr);
        ASSERT_NE(ResourceIcon(IDI_WEBCAM_ON), ResourceIcon(IDI_WEBCAM_OFF));
        ASSERT_TRUE(m_sim.InstallLibrary());
    }

    void ExpectShown(const TrayRequest& request, DWORD message, UINT iconId, const char* tip)
    {
        EXPECT_EQ(request.message, message);
        EXPECT_EQ(request.uID, 1u);
        EXPECT_EQ(request.hIcon, ResourceIcon(iconId));
        EXPECT_EQ(request.tip, tip);
    }

    BridgeSim m_sim;
    FakeTrayPlatform m_shell;  // before the dialog: its icon set uses it from construction on
    CTavrinDlg m_dialog;
};

TEST_F(StateRefreshTest, FirstRefreshAddsTheIconWithOneRequest)
{
    m_sim.SetState("on");
    RefreshTrayState(m_dialog);

    const auto requests = Take(m_shell);
    ASSERT_THAT(requests, SizeIs(1));
    ExpectShown(requests[0], NIM_ADD, IDI_WEBCAM_ON, "WEBCAM ON");
    EXPECT_EQ(m_dialog.m_hTrayIcon.Get(), ResourceIcon(IDI_WEBCAM_ON));
}

TEST_F(StateRefreshTest, LaterRefreshesModifyInPlaceEvenWhenNothingChanged)
{
    m_sim.SetState("off");
    RefreshTrayState(m_dialog);
    Take(m_shell);

    // Same state again: picture reloaded, three modify requests.
    RefreshTrayState(m_dialog);
    auto requests = Take(m_shell);
    ASSERT_THAT(requests, SizeIs(3));
    for (const TrayRequest& r : requests) ExpectShown(r, NIM_MODIFY, IDI_WEBCAM_OFF, "WEBCAM OFF");

    // A changed state: the same three requests, with the other picture and tip
    // from the first one on (the picture is set before the tooltip).
    m_sim.SetState("on");
    RefreshTrayState(m_dialog);
    requests = Take(m_shell);
    ASSERT_THAT(requests, SizeIs(3));
    EXPECT_EQ(requests[0].hIcon, ResourceIcon(IDI_WEBCAM_ON));
    EXPECT_EQ(requests[0].tip, "WEBCAM OFF");
    ExpectShown(requests[1], NIM_MODIFY, IDI_WEBCAM_ON, "WEBCAM ON");
    ExpectShown(requests[2], NIM_MODIFY, IDI_WEBCAM_ON, "WEBCAM ON");
    EXPECT_EQ(m_dialog.m_hTrayIcon.Get(), ResourceIcon(IDI_WEBCAM_ON));
}

TEST_F(StateRefreshTest, FailedRefreshRemovesTheIconOnceAndASuccessAddsItAnew)
{
    m_sim.SetState("on");
    RefreshTrayState(m_dialog);
    Take(m_shell);

    ASSERT_TRUE(m_sim.RemoveLibrary());
    RefreshTrayState(m_dialog);
    auto requests = Take(m_shell);
    ASSERT_THAT(requests, SizeIs(1));
    EXPECT_EQ(requests[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(requests[0].uID, 1u);
    EXPECT_TRUE(m_dialog.m_hTrayIcon.IsEmpty());
    EXPECT_FALSE(m_dialog.m_trayIcon.HasIcon());

    // Nothing left to remove or destroy.
    RefreshTrayState(m_dialog);
    EXPECT_THAT(Take(m_shell), IsEmpty());
    EXPECT_TRUE(m_dialog.m_hTrayIcon.IsEmpty());

    ASSERT_TRUE(m_sim.InstallLibrary());
    m_sim.SetState("off");
    RefreshTrayState(m_dialog);
    requests = Take(m_shell);
    ASSERT_THAT(requests, SizeIs(1));
    ExpectShown(requests[0], NIM_ADD, IDI_WEBCAM_OFF, "WEBCAM OFF");
}

// A shell that has lost the icon without a broadcast refuses the modify
// requests; within the same refresh the icon is deleted and added anew,
// once. A refused add keeps the record (a timed-out add may have been
// carried out), so the next refresh modifies and deletes nothing.
TEST_F(StateRefreshTest, IconTheShellLostIsAddedAnewWithinTheSameRefresh)
{
    constexpr DWORD kAdd = NIM_ADD, kModify = NIM_MODIFY, kDelete = NIM_DELETE;
    struct Case {
        const char* name;
        bool iconBefore;              // the record says the shell has the icon
        std::vector<BOOL> answers;    // the shell's answers during the refresh
        std::vector<DWORD> requests;  // what the refresh asks
        bool iconAfter;
        bool addRefused;                  // what the refresh reports
        std::vector<DWORD> nextRequests;  // what the next refresh asks, all taken
    };
    const Case cases[] = {
        {"icon lost, the add taken",
         true,
         {FALSE, FALSE, FALSE},
         {kModify, kModify, kModify, kDelete, kAdd},
         true,
         false,
         {kModify, kModify, kModify}},
        {"icon lost, the add refused too",
         true,
         {FALSE, FALSE, FALSE, TRUE, FALSE},
         {kModify, kModify, kModify, kDelete, kAdd},
         true,
         true,
         {kModify, kModify, kModify}},
        {"a missed modify put right by the whole record",
         true,
         {FALSE, TRUE, TRUE},
         {kModify, kModify, kModify},
         true,
         false,
         {kModify, kModify, kModify}},
        {"first add refused", false, {FALSE}, {kAdd}, true, true, {kModify, kModify, kModify}},
    };
    auto messages = [](const std::vector<TrayRequest>& requests) {
        std::vector<DWORD> out;
        for (const TrayRequest& r : requests) out.push_back(r.message);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTavrinDlg dialog;
        if (c.iconBefore) {
            m_sim.SetState("on");
            RefreshTrayState(dialog);
            ASSERT_TRUE(dialog.m_trayIcon.HasIcon());
        }
        Take(m_shell);

        // The camera changed meanwhile: a new icon shows the state just read.
        m_sim.SetState("off");
        m_shell.results.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(RefreshTrayState(dialog), c.addRefused);
        const auto requests = Take(m_shell);
        EXPECT_EQ(messages(requests), c.requests);
        for (const TrayRequest& r : requests) {
            if (r.message == kAdd) ExpectShown(r, kAdd, IDI_WEBCAM_OFF, "WEBCAM OFF");
        }
        EXPECT_EQ(static_cast<bool>(dialog.m_trayIcon.HasIcon()), c.iconAfter);
        EXPECT_EQ(dialog.m_hTrayIcon.Get(), ResourceIcon(IDI_WEBCAM_OFF));

        EXPECT_FALSE(RefreshTrayState(dialog));
        EXPECT_EQ(messages(Take(m_shell)), c.nextRequests);
        EXPECT_TRUE(dialog.m_trayIcon.HasIcon());
        // Its destructor deletes the icon.
    }
    Take(m_shell);
}

HICON WINAPI NoIcon(HINSTANCE, LPCSTR)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// A picture that cannot be loaded changes nothing in the tray: a modify
// without one would show a blank icon. With no icon up the refresh reports
// it as a refused add, to be asked for again; the next refresh shows the
// state.
TEST_F(StateRefreshTest, APictureThatCannotBeLoadedChangesNothing)
{
    for (bool iconBefore : {false, true}) {
        SCOPED_TRACE(iconBefore ? "icon up" : "no icon yet");
        CTavrinDlg dialog;
        if (iconBefore) {
            m_sim.SetState("on");
            RefreshTrayState(dialog);
        }
        Take(m_shell);

        m_sim.SetState("off");
        {
            ImportPatch fault("user32.dll", "LoadIconA", reinterpret_cast<void*>(&NoIcon));
            ASSERT_TRUE(fault.Applied()) << "the test program does not import LoadIconA";
            EXPECT_EQ(RefreshTrayState(dialog), !iconBefore);
        }
        EXPECT_THAT(Take(m_shell), IsEmpty());
        EXPECT_EQ(static_cast<bool>(dialog.m_trayIcon.HasIcon()), iconBefore);
        EXPECT_EQ(dialog.m_hTrayIcon.Get(), iconBefore ? ResourceIcon(IDI_WEBCAM_ON) : nullptr);

        EXPECT_FALSE(RefreshTrayState(dialog));
        const auto requests = Take(m_shell);
        ASSERT_FALSE(requests.empty());
        ExpectShown(requests.back(), iconBefore ? NIM_MODIFY : NIM_ADD, IDI_WEBCAM_OFF, "WEBCAM OFF");
    }
    Take(m_shell);
}

TEST_F(StateRefreshTest, RefreshBeforeAnyIconWithTheStateUnreadableAsksNothing)
{
    ASSERT_TRUE(m_sim.RemoveLibrary());
    RefreshTrayState(m_dialog);
    EXPECT_THAT(Take(m_shell), IsEmpty());
    EXPECT_TRUE(m_dialog.m_hTrayIcon.IsEmpty());
}

TEST_F(StateRefreshTest, EachOperationAsksTheFirmwareOnce)
{
    m_sim.SetState("on");
    ASSERT_TRUE(m_dialog.m_notifier.CreatePopup(nullptr));
    OnCameraKey(m_dialog);
    RefreshTrayState(m_dialog);
    EXPECT_THAT(m_sim.LogLines("call"), SizeIs(2));
    m_dialog.m_notifier.HidePopup();
}

class CameraKeyPopupTest : public StateRefreshTest {
protected:
    void SetUp() override
    {
        StateRefreshTest::SetUp();
        // As the main window sets it up: created, with the off skin.
        ASSERT_TRUE(m_dialog.m_notifier.CreatePopup(nullptr));
        ASSERT_TRUE(m_dialog.m_notifier.LoadSkin(IDB_SKIN_OFF));
    }
    void TearDown() override { m_dialog.m_notifier.HidePopup(); }

    HWND Popup() { return m_dialog.m_notifier.m_hWnd; }
    PopupState State() { return m_dialog.m_notifier.m_animation.m_state; }
    std::vector<std::uint32_t> Skin() { return ReadTopDownPixels(m_dialog.m_notifier.m_skin.GetSafeHandle()); }

    // Lets the popup's timers run until it reaches state, at most 3 s.
    bool RunUntil(PopupState state)
    {
        const DWORD start = GetTickCount();
        while (State() != state && GetTickCount() - start < 3000) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return State() == state;
    }
};

TEST_F(CameraKeyPopupTest, StartsThePopupWithTheSkinOfTheStateJustRead)
{
    const auto onSkin = ResourceSkin(IDB_SKIN_ON);
    ASSERT_FALSE(onSkin.empty());
    ASSERT_NE(onSkin, ResourceSkin(IDB_SKIN_OFF));

    m_sim.SetState("on");
    OnCameraKey(m_dialog);
    EXPECT_TRUE(IsWindowVisible(Popup()));
    EXPECT_EQ(Skin(), onSkin);
    EXPECT_TRUE(RunUntil(PopupState::Appearing));
}

TEST_F(CameraKeyPopupTest, APressMidSequenceRestartsFromHiddenWithTheNewSkin)
{
    m_sim.SetState("on");
    OnCameraKey(m_dialog);
    ASSERT_TRUE(RunUntil(PopupState::Waiting));

    // Without the hide, a show would only restart the stay.
    m_sim.SetState("off");
    OnCameraKey(m_dialog);
    EXPECT_EQ(State(), PopupState::Hidden);
    EXPECT_TRUE(IsWindowVisible(Popup()));
    EXPECT_EQ(Skin(), ResourceSkin(IDB_SKIN_OFF));
    EXPECT_TRUE(RunUntil(PopupState::Appearing));
}

TEST_F(CameraKeyPopupTest, UnreadableStateShowsNothingAndLeavesARunningSequenceAlone)
{
    ASSERT_TRUE(m_sim.RemoveLibrary());
    OnCameraKey(m_dialog);
    EXPECT_FALSE(IsWindowVisible(Popup()));
    EXPECT_EQ(State(), PopupState::Hidden);

    ASSERT_TRUE(m_sim.InstallLibrary());
    m_sim.SetState("on");
    OnCameraKey(m_dialog);
    ASSERT_TRUE(RunUntil(PopupState::Waiting));

    ASSERT_TRUE(m_sim.RemoveLibrary());
    OnCameraKey(m_dialog);
    EXPECT_EQ(State(), PopupState::Waiting);
    EXPECT_TRUE(IsWindowVisible(Popup()));
    EXPECT_EQ(Skin(), ResourceSkin(IDB_SKIN_ON));
}

}  // namespace
