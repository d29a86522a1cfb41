// The icon set's records and the shell requests they turn into, with the
// shell replaced by a recorder; the hidden window is real.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Messages.h"
#include "tests/tray/FakeTrayPlatform.h"
#include "tray/SysTrayIcon.h"

namespace {

const UINT kAllFlags = 7;  // NIF_MESSAGE | NIF_ICON | NIF_TIP

// Lets a test see the window and plant records that the public operations
// would never create (other ids, a duplicate id).
class CProbedTrayIcon : public CSysTrayIcon {
public:
    // Null when the window could not be created, as the failCreation test below expects.
    HWND Window() const { return m_wnd.GetSafeHwnd(); }
    const CSysTrayWnd& Wnd() const { return m_wnd; }
    using CSysTrayIcon::RecordCount;

    // Goes round AddIcon, which refuses a second record, so that one set can hold several. Tests
    // rely on each new record going behind the ones already there.
    void AppendRecord(UINT id, HICON icon, const char* tip, UINT flags)
    {
        // Members not written below must already be zero when NewRecord returns, because TearDown
        // checks the stray bytes of planted records too.
        NOTIFYICONDATAA* record = NewRecord();
        // A fatal assertion only returns from this helper, which therefore has to return void; the
        // calling test runs on.
        ASSERT_NE(record, nullptr);
        record->cbSize = sizeof *record;
        record->hWnd = m_wnd.GetSafeHwnd();
        record->uID = id;
        record->uFlags = flags;
        record->uCallbackMessage = WM_TRAY_CALLBACK;
        record->hIcon = icon;
        // Copies at most one character less than the array holds and always terminates the tip.
        lstrcpynA(record->szTip, tip, sizeof record->szTip);
    }
};

// Builds the request a test expects. The size and callback message are fixed here, so every
// comparison checks them as well. The default id 1 is the one AddIcon gives its record.
TrayRequest Req(DWORD message, UINT flags, HWND hwnd, HICON icon, const std::string& tip, UINT id = 1)
{
    TrayRequest r;
    r.message = message;
    r.cbSize = sizeof(NOTIFYICONDATAA);
    r.hWnd = hwnd;
    r.uID = id;
    r.uFlags = flags;
    r.uCallbackMessage = WM_TRAY_CALLBACK;
    r.hIcon = icon;
    r.tip = tip;
    return r;
}

// The recorder is a member and the sets are locals of the test bodies. It is therefore installed
// before a set creates its window, and still installed when the set's destructor sends its
// deletes.
class TrayIconSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(iconA, nullptr);
        ASSERT_NE(iconB, nullptr);
        // If both handles were equal, no comparison could tell which picture a request carried.
        ASSERT_NE(iconA, iconB);
    }

    void TearDown() override
    {
        // Runs after the test body's locals are gone, so the deletes sent by a set's destructor
        // are checked too. The index counts from the start of the test, not from the last Forget.
        for (size_t i = 0; i < shell.otherBytesZero.size(); ++i) {
            EXPECT_TRUE(shell.otherBytesZero[i]) << "request " << i << " carries stray bytes";
        }
    }

    // Leaves otherBytesZero alone so that TearDown still covers the requests dropped here. Answers
    // still queued in results also stay.
    void Forget()
    {
        shell.requests.clear();
        shell.windowAlive.clear();
    }

    FakeTrayPlatform shell;
    // Icons loaded with a null instance are shared system icons, so nothing here destroys them.
    HICON iconA = LoadIconA(nullptr, IDI_APPLICATION);
    HICON iconB = LoadIconA(nullptr, IDI_INFORMATION);
};

TEST_F(TrayIconSetTest, AddIconAloneSendsNothingThenUpdateAddsOnceAndModifiesAfter)
{
    CProbedTrayIcon set;
    HWND hwnd = set.Window();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(set.HasIcon());

    EXPECT_TRUE(set.AddIcon(iconA, "WEBCAM ON"));
    EXPECT_TRUE(set.HasIcon());
    // AddIcon only stores the record; the shell first hears of it through UpdateIcon.
    EXPECT_TRUE(shell.requests.empty());

    EXPECT_TRUE(set.UpdateIcon());
    EXPECT_TRUE(set.UpdateIcon());
    const std::vector<TrayRequest> expected = {
        Req(NIM_ADD, kAllFlags, hwnd, iconA, "WEBCAM ON"),
        Req(NIM_MODIFY, kAllFlags, hwnd, iconA, "WEBCAM ON"),
    };
    // Compared while the set is alive, so the delete from its destructor is not in the list.
    EXPECT_EQ(shell.requests, expected);
    EXPECT_EQ(shell.windowAlive, std::vector<bool>(2, true));
}

TEST_F(TrayIconSetTest, SecondAddIconIsRefusedAndLeavesTheFirstRecord)
{
    CProbedTrayIcon set;
    HWND hwnd = set.Window();
    ASSERT_TRUE(set.AddIcon(iconA, "first"));
    // Refused while the first record is still unsent, and again below once the shell has been
    // told. Both updates must keep sending "first" with iconA, which shows that a refused call
    // changes nothing.
    EXPECT_FALSE(set.AddIcon(iconB, "second"));
    set.UpdateIcon();
    EXPECT_FALSE(set.AddIcon(iconB, "third"));
    set.UpdateIcon();

    const std::vector<TrayRequest> expected = {
        Req(NIM_ADD, kAllFlags, hwnd, iconA, "first"),
        Req(NIM_MODIFY, kAllFlags, hwnd, iconA, "first"),
    };
    EXPECT_EQ(shell.requests, expected);
    EXPECT_EQ(set.RecordCount(), 1u);
}

TEST_F(TrayIconSetTest, NullIconIsRefusedAndStoresNothing)
{
    CProbedTrayIcon set;
    EXPECT_FALSE(set.AddIcon(nullptr, "WEBCAM ON"));
    EXPECT_FALSE(set.HasIcon());
    EXPECT_EQ(set.RecordCount(), 0u);
    // With no record stored there is nothing to send, so the update fails without asking the
    // shell.
    EXPECT_FALSE(set.UpdateIcon());
    EXPECT_TRUE(shell.requests.empty());
}

TEST_F(TrayIconSetTest, OperationsOnAMissingRecordReturnZeroAndSendNothing)
{
    CProbedTrayIcon set;
    EXPECT_FALSE(set.UpdateIcon());
    EXPECT_FALSE(set.SetTooltip("WEBCAM ON"));
    EXPECT_FALSE(set.SetIconImage(iconA));
    EXPECT_FALSE(set.RemoveIcon(1));
    EXPECT_FALSE(set.HasIcon());
    EXPECT_TRUE(shell.requests.empty());

    // Another id than the one that exists.
    ASSERT_TRUE(set.AddIcon(iconA, "WEBCAM ON"));
    ASSERT_TRUE(set.UpdateIcon());
    Forget();
    // A wrong id must neither send a delete nor drop the record with id 1. The update that follows
    // proves it: it is still a modify with the full flags, not a new add.
    EXPECT_FALSE(set.RemoveIcon(2));
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_TRUE(set.HasIcon());
    set.UpdateIcon();
    EXPECT_EQ(shell.requests, std::vector<TrayRequest>{Req(NIM_MODIFY, kAllFlags, set.Window(), iconA, "WEBCAM ON")});
}

TEST_F(TrayIconSetTest, ShellResultsComeBackUnchanged)
{
    CProbedTrayIcon set;
    ASSERT_TRUE(set.AddIcon(iconA, "WEBCAM ON"));
    // One answer is used up per request, in call order. Values such as 42 and 17 show that the
    // shell's BOOL is passed on as it is and not reduced to 1, and the zeros show that a failure
    // does not stop later calls.
    shell.results = {42, 0, 17, 0, 9};
    EXPECT_EQ(set.UpdateIcon(), 42);
    EXPECT_EQ(set.SetTooltip("WEBCAM OFF"), 0);
    EXPECT_EQ(set.SetIconImage(iconB), 17);
    EXPECT_EQ(set.UpdateIcon(), 0);
    EXPECT_EQ(set.RemoveIcon(1), 9);
    EXPECT_EQ(shell.requests.size(), 5u);
}

TEST_F(TrayIconSetTest, RefusedAddIsNotRepeatedUntilTheRecordIsRemovedAndAddedAgain)
{
    CProbedTrayIcon set;
    HWND hwnd = set.Window();
    ASSERT_TRUE(set.AddIcon(iconA, "WEBCAM ON"));
    // Only the add is refused; the queue is then empty and the fake answers TRUE. The second
    // update still sends a modify, because the record counts as offered once an add was tried,
    // whatever the shell said.
    shell.results = {FALSE};
    EXPECT_FALSE(set.UpdateIcon());
    EXPECT_TRUE(set.UpdateIcon());
    EXPECT_TRUE(set.RemoveIcon(1));
    // The new record starts with no flags, so the next update is an add again.
    ASSERT_TRUE(set.AddIcon(iconB, "WEBCAM OFF"));
    EXPECT_TRUE(set.UpdateIcon());

    const std::vector<TrayRequest> expected = {
        Req(NIM_ADD, kAllFlags, hwnd, iconA, "WEBCAM ON"),
        Req(NIM_MODIFY, kAllFlags, hwnd, iconA, "WEBCAM ON"),
        Req(NIM_DELETE, 0, hwnd, iconA, "WEBCAM ON"),
        Req(NIM_ADD, kAllFlags, hwnd, iconB, "WEBCAM OFF"),
    };
    EXPECT_EQ(shell.requests, expected);
}

// UpdateIcon chooses by the record's flags: zero means not yet offered and gives an add, anything
// else gives a modify. The two blocks show how the other setters affect that choice.
TEST_F(TrayIconSetTest, TooltipOrPictureBeforeTheFirstUpdate)
{
    {
        // The tip's flag marks the record as offered: no add follows.
        CProbedTrayIcon set;
        HWND hwnd = set.Window();
        ASSERT_TRUE(set.AddIcon(iconA, "old"));
        EXPECT_TRUE(set.SetTooltip("new"));
        EXPECT_TRUE(set.UpdateIcon());
        const std::vector<TrayRequest> expected = {
            Req(NIM_MODIFY, NIF_TIP, hwnd, iconA, "new"),
            Req(NIM_MODIFY, kAllFlags, hwnd, iconA, "new"),
        };
        EXPECT_EQ(shell.requests, expected);
    }
    // The first set has just been destroyed and its delete recorded, which would otherwise head
    // the second list.
    Forget();
    {
        // A new picture leaves the flags alone: the add still comes, with it.
        CProbedTrayIcon set;
        HWND hwnd = set.Window();
        ASSERT_TRUE(set.AddIcon(iconA, "tip"));
        EXPECT_TRUE(set.SetIconImage(iconB));
        EXPECT_TRUE(set.UpdateIcon());
        const std::vector<TrayRequest> expected = {
            Req(NIM_MODIFY, 0, hwnd, iconB, "tip"),
            Req(NIM_ADD, kAllFlags, hwnd, iconB, "tip"),
        };
        EXPECT_EQ(shell.requests, expected);
    }
}

TEST_F(TrayIconSetTest, RemoveForgetsTheRecordEvenWhenTheShellFails)
{
    CProbedTrayIcon set;
    HWND hwnd = set.Window();
    ASSERT_TRUE(set.AddIcon(iconA, "WEBCAM ON"));
    ASSERT_TRUE(set.UpdateIcon());
    Forget();
    // Answers the delete with a failure. RemoveIcon must return that failure and drop the record
    // all the same.
    shell.results = {FALSE};
    EXPECT_FALSE(set.RemoveIcon(1));
    EXPECT_FALSE(set.HasIcon());
    EXPECT_EQ(set.RecordCount(), 0u);
    // This failure comes from the set itself, as no record is left; the list below still holds a
    // single delete.
    EXPECT_FALSE(set.RemoveIcon(1));
    EXPECT_EQ(shell.requests, std::vector<TrayRequest>{Req(NIM_DELETE, 0, hwnd, iconA, "WEBCAM ON")});
}

TEST_F(TrayIconSetTest, TooltipIsCutTo127Characters)
{
    // Lengths on both sides of the limit: 126 and 127 characters fit, 128 loses one and 300 loses
    // 173.
    for (size_t length : {0u, 1u, 126u, 127u, 128u, 300u}) {
        SCOPED_TRACE(length);
        Forget();  // the delete of the previous round's set
        std::string text;
        // A running alphabet makes a shifted or missing character visible, which a repeated one
        // would hide.
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        const std::string kept = text.substr(0, 127);
        const std::string other(length, 'Z');

        CProbedTrayIcon set;
        ASSERT_TRUE(set.AddIcon(iconA, text.c_str()));
        set.UpdateIcon();
        set.SetTooltip(other.c_str());
        // One add and one modify; without exactly two requests the indexes below would be wrong.
        ASSERT_EQ(shell.requests.size(), 2u);
        EXPECT_EQ(shell.requests[0].tip, kept);
        EXPECT_EQ(shell.requests[1].tip, other.substr(0, 127));
    }
}

TEST_F(TrayIconSetTest, FirstRecordWithTheIdIsTheOneUsed)
{
    CProbedTrayIcon set;
    HWND hwnd = set.Window();
    ASSERT_TRUE(set.AddIcon(iconA, "front"));
    // Same id as the front record, but with flags 0, so it counts as not yet offered.
    set.AppendRecord(1, iconB, "back", 0);
    set.UpdateIcon();
    // Takes away only the front record. The next lookup of id 1 finds "back", whose zero flags
    // make the last update an add.
    set.RemoveIcon(1);
    EXPECT_TRUE(set.HasIcon());
    set.UpdateIcon();
    const std::vector<TrayRequest> expected = {
        Req(NIM_ADD, kAllFlags, hwnd, iconA, "front"),
        Req(NIM_DELETE, 0, hwnd, iconA, "front"),
        Req(NIM_ADD, kAllFlags, hwnd, iconB, "back"),
    };
    EXPECT_EQ(shell.requests, expected);
}

TEST_F(TrayIconSetTest, DestructorDeletesEveryRecordFrontFirstWhileTheWindowExists)
{
    HWND hwnd = nullptr;
    {
        CProbedTrayIcon set;
        hwnd = set.Window();
        ASSERT_TRUE(set.AddIcon(iconA, "one"));
        set.UpdateIcon();
        // Ids 7 and 3 are out of numeric order, so the expected list can tell insertion order from
        // order by id. The differing flags show that each delete is sent with flags 0 whatever the
        // record held.
        set.AppendRecord(7, iconB, "seven", NIF_ICON);
        set.AppendRecord(3, iconA, "three", 0);
        // Drops the add, so that only the destructor's requests remain.
        Forget();
    }
    const std::vector<TrayRequest> expected = {
        Req(NIM_DELETE, 0, hwnd, iconA, "one", 1),
        Req(NIM_DELETE, 0, hwnd, iconB, "seven", 7),
        Req(NIM_DELETE, 0, hwnd, iconA, "three", 3),
    };
    EXPECT_EQ(shell.requests, expected);
    // Sampled during each request: the deletes have to go out before the window is destroyed,
    // since they name it by handle.
    EXPECT_EQ(shell.windowAlive, std::vector<bool>(3, true));
    EXPECT_FALSE(IsWindow(hwnd));

    // A set that never showed its icon still deletes it; an empty one sends nothing.
    Forget();
    {
        CProbedTrayIcon set;
        hwnd = set.Window();
        ASSERT_TRUE(set.AddIcon(iconB, "created"));
    }
    EXPECT_EQ(shell.requests, std::vector<TrayRequest>{Req(NIM_DELETE, 0, hwnd, iconB, "created")});
    Forget();
    {
        CProbedTrayIcon set;
        hwnd = set.Window();
    }
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(TrayIconSetTest, HiddenWindowIsAnInvisiblePopupOfAPrivateClass)
{
    CProbedTrayIcon set;
    // The window reaches the set's handlers through this pointer.
    EXPECT_EQ(set.Wnd().m_pOwner, &set);

    HWND hwnd = set.Window();
    ASSERT_TRUE(IsWindow(hwnd));
    char className[256] = {};
    GetClassNameA(hwnd, className, sizeof className);
    // Relies on AfxRegisterWndClass returning the same name for the same arguments each time.
    EXPECT_STREQ(className, AfxRegisterWndClass(0));
    EXPECT_EQ(GetClassLongPtrA(hwnd, GCL_STYLE), static_cast<ULONG_PTR>(0));
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS),
              static_cast<DWORD>(WS_POPUP));
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_EXSTYLE), 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // For a popup GetParent reports the owner, so this and the next check both have to find none.
    EXPECT_EQ(GetParent(hwnd), nullptr);
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowTextLengthA(hwnd), 0);
}

TEST_F(TrayIconSetTest, WithoutAWindowTheSetStillWorksWithANullHandle)
{
    // Has to be set before the set is constructed, because its constructor creates the window.
    shell.failCreation = true;
    CProbedTrayIcon set;
    EXPECT_EQ(set.Window(), nullptr);
    EXPECT_EQ(set.Wnd().m_pOwner, &set);
    ASSERT_TRUE(set.AddIcon(iconA, "WEBCAM ON"));
    // The fake would accept the add by default. The refusal is queued, and the request must still
    // go out, with a null window handle.
    shell.results = {FALSE};
    EXPECT_FALSE(set.UpdateIcon());
    EXPECT_EQ(shell.requests, std::vector<TrayRequest>{Req(NIM_ADD, kAllFlags, nullptr, iconA, "WEBCAM ON")});
}

// The plain calls, with the real shell of the desktop the tests run in,
// which has a notification area: it takes the whole cycle, and refuses a
// modify of an icon it does not have, which is how the program learns that
// the shell lost its icon.
TEST(TrayIconSetRealShell, TakesTheWholeCycleAndRefusesAModifyOfAnIconItLacks)
{
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    // No fake is installed here, so the set uses CTrayPlatform's own calls.
    CProbedTrayIcon set;
    ASSERT_NE(set.Window(), nullptr);
    ASSERT_TRUE(set.AddIcon(icon, "Tavrin test"));
    EXPECT_TRUE(set.UpdateIcon());
    EXPECT_TRUE(set.SetIconImage(LoadIconA(nullptr, IDI_INFORMATION)));
    EXPECT_TRUE(set.SetTooltip("Tavrin test 2"));
    EXPECT_TRUE(set.UpdateIcon());

    // Another program deletes the icon; the set does not know.
    NOTIFYICONDATAA other{};
    // Window and id together identify an icon to the shell, so a delete needs no other members.
    other.cbSize = sizeof other;
    other.hWnd = set.Window();
    other.uID = CSysTrayIcon::kIconId;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &other));
    EXPECT_TRUE(set.HasIcon());
    // The set still has its record, so it sends the modify and passes the shell's refusal back.
    EXPECT_FALSE(set.SetTooltip("Tavrin test 3"));
    EXPECT_FALSE(set.UpdateIcon());

    // Deleted twice over: the shell refuses, the record goes all the same.
    EXPECT_FALSE(set.RemoveIcon(CSysTrayIcon::kIconId));
    EXPECT_FALSE(set.HasIcon());
    // The record is gone by now, so the set refuses by itself.
    EXPECT_FALSE(set.RemoveIcon(CSysTrayIcon::kIconId));
}

}  // namespace
