#include "webcam/StateRefresh.h"

#include "BridgeSim.h"
#include "app/Resource.h"
#include "app/TavrinDlg.h"
#include "sim/rig/TopDownDib.h"
#include "tray/TrayPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

// What the shell was asked, with the record as it was at that moment.
struct ShellRequest {
    DWORD message;
    UINT id;
    HICON icon;
    std::string tip;
};

// Stands in for the shell only; the callback window is really created.
class RecordingTray : public CTrayPlatform {
public:
    RecordingTray() : m_previous(CTrayPlatform::Install(this)) {}
    ~RecordingTray() override { CTrayPlatform::Install(m_previous); }

    BOOL NotifyIcon(DWORD message, NOTIFYICONDATAA* record) override
    {
        m_requests.push_back({message, record->uID, record->hIcon, record->szTip});
        return TRUE;
    }

    std::vector<ShellRequest> Take() { return std::exchange(m_requests, {}); }

private:
    CTrayPlatform* m_previous;
    std::vector<ShellRequest> m_requests;
};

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

    void ExpectShown(const ShellRequest& request, DWORD message, UINT iconId, const char* tip)
    {
        EXPECT_EQ(request.message, message);
        EXPECT_EQ(request.id, 1u);
        EXPECT_EQ(request.icon, ResourceIcon(iconId));
        EXPECT_EQ(request.tip, tip);
    }

    BridgeSim m_sim;
    RecordingTray m_shell;  // before the dialog: its icon set uses it from construction on
    CTavrinDlg m_dialog;
};

TEST_F(StateRefreshTest, FirstRefreshAddsTheIconWithOneRequest)
{
    m_sim.SetState("on");
    RefreshTrayState(m_dialog);

    const auto requests = m_shell.Take();
    ASSERT_THAT(requests, SizeIs(1));
    ExpectShown(requests[0], NIM_ADD, IDI_WEBCAM_ON, "WEBCAM ON");
    EXPECT_EQ(m_dialog.m_hTrayIcon.Get(), ResourceIcon(IDI_WEBCAM_ON));
}

TEST_F(StateRefreshTest, LaterRefreshesModifyInPlaceEvenWhenNothingChanged)
{
    m_sim.SetState("off");
    RefreshTrayState(m_dialog);
    m_shell.Take();

    // Same state again: picture reloaded, three modify requests.
    RefreshTrayState(m_dialog);
    auto requests = m_shell.Take();
    ASSERT_THAT(requests, SizeIs(3));
    for (const ShellRequest& r : requests) ExpectShown(r, NIM_MODIFY, IDI_WEBCAM_OFF, "WEBCAM OFF");

    // A changed state: the same three requests, with the other picture and tip
    // from the first one on (the picture is set before the tooltip).
    m_sim.SetState("on");
    RefreshTrayState(m_dialog);
    requests = m_shell.Take();
    ASSERT_THAT(requests, SizeIs(3));
    EXPECT_EQ(requests[0].icon, ResourceIcon(IDI_WEBCAM_ON));
    EXPECT_EQ(requests[0].tip, "WEBCAM OFF");
    ExpectShown(requests[1], NIM_MODIFY, IDI_WEBCAM_ON, "WEBCAM ON");
    ExpectShown(requests[2], NIM_MODIFY, IDI_WEBCAM_ON, "WEBCAM ON");
    EXPECT_EQ(m_dialog.m_hTrayIcon.Get(), ResourceIcon(IDI_WEBCAM_ON));
}

TEST_F(StateRefreshTest, FailedRefreshRemovesTheIconOnceAndASuccessAddsItAnew)
{
    m_sim.SetState("on");
    RefreshTrayState(m_dialog);
    m_shell.Take();

    ASSERT_TRUE(m_sim.RemoveLibrary());
    RefreshTrayState(m_dialog);
    auto requests = m_shell.Take();
    ASSERT_THAT(requests, SizeIs(1));
    EXPECT_EQ(requests[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(requests[0].id, 1u);
    EXPECT_TRUE(m_dialog.m_hTrayIcon.IsEmpty());
    EXPECT_FALSE(m_dialog.m_trayIcon.HasIcon());

    // Nothing left to remove or destroy.
    RefreshTrayState(m_dialog);
    EXPECT_THAT(m_shell.Take(), IsEmpty());
    EXPECT_TRUE(m_dialog.m_hTrayIcon.IsEmpty());

    ASSERT_TRUE(m_sim.InstallLibrary());
    m_sim.SetState("off");
    RefreshTrayState(m_dialog);
    requests = m_shell.Take();
    ASSERT_THAT(requests, SizeIs(1));
    ExpectShown(requests[0], NIM_ADD, IDI_WEBCAM_OFF, "WEBCAM OFF");
}

TEST_F(StateRefreshTest, RefreshBeforeAnyIconWithTheStateUnreadableAsksNothing)
{
    ASSERT_TRUE(m_sim.RemoveLibrary());
    RefreshTrayState(m_dialog);
    EXPECT_THAT(m_shell.Take(), IsEmpty());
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
