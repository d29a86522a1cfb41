#include "webcam/AcpiBridge.h"

#include "BridgeSim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The framework builds a new fixture for each test, so every test starts with no library and an
// empty log and can count lines exactly.
class AcpiBridgeTest : public ::testing::Test {
protected:
    BridgeSim m_sim;
};

struct ReplyMode {
    const char* state;
    bool cameraOn;
};

TEST_F(AcpiBridgeTest, ReadsBitZeroOfWhateverTheLibraryWrites)
{
    ASSERT_TRUE(m_sim.InstallLibrary());
    const ReplyMode modes[] = {
        {"on", true},
        {"off", false},
        {"untouched", false},  // the reply stays as lent: zero
        {"reply=0x01", true},
        {"reply=0xFE", false},
        {"reply=0x02", false},
        {"word=0xFFFFFFFF", true},
        {"word=0xFFFFFFFE", false},
        {"fill=0xFE", false},  // all 32 bytes set but bit 0
        {"fill=0xFF", true},
    };
    for (const ReplyMode& mode : modes) {
        m_sim.SetState(mode.state);
        const WebcamState state = AcpiBridge::QueryWebcamState();
        EXPECT_TRUE(state.succeeded) << mode.state;
        EXPECT_EQ(state.cameraOn, mode.cameraOn) << mode.state;
    }
    // One logged call per mode shows that no answer was kept from an earlier query.
    EXPECT_THAT(m_sim.LogLines("call"), SizeIs(std::size(modes)));
}

TEST_F(AcpiBridgeTest, LendsTheNameFollowedDirectlyByTheRequestAndAZeroReply)
{
    ASSERT_TRUE(m_sim.InstallLibrary());
    m_sim.SetState("on");
    ASSERT_TRUE(AcpiBridge::QueryWebcamState().succeeded);

    const auto calls = m_sim.LogLines("call");
    ASSERT_THAT(calls, SizeIs(1));
    // next= is the byte read through the name pointer just past "MTNC".
    EXPECT_THAT(calls[0],
                HasSubstr(BridgeSim::PidField() + " name=MTNC next=02 req=02,00 reqlen=32 replen=32 reply-zero=1"));
}

TEST_F(AcpiBridgeTest, EveryQueryLoadsAndReleasesTheLibrary)
{
    ASSERT_TRUE(m_sim.InstallLibrary());
    m_sim.SetState("off");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(AcpiBridge::QueryWebcamState().succeeded);
        // Checked inside the loop, because a library left loaded by one query would be hidden by a
        // later release.
        EXPECT_FALSE(BridgeSim::LibraryLoaded()) << "after query " << i;
    }

    const std::string pid = BridgeSim::PidField();
    const auto lines = m_sim.LogLines();
    ASSERT_THAT(lines, SizeIs(9));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[3 * i], "fwrelay attach " + pid);
        EXPECT_THAT(lines[3 * i + 1], StartsWith("fwrelay call " + pid));
        EXPECT_EQ(lines[3 * i + 2], "fwrelay detach " + pid);
    }
    // Released means gone from the folder too: nothing holds the file.
    EXPECT_TRUE(m_sim.RemoveLibrary());
}

TEST_F(AcpiBridgeTest, NoLibraryMeansNotRead)
{
    ASSERT_TRUE(m_sim.RemoveLibrary());
    // The second round shows that a failed load leaves nothing behind that changes the next query.
    for (int i = 0; i < 2; ++i) {
        const WebcamState state = AcpiBridge::QueryWebcamState();
        EXPECT_FALSE(state.succeeded);
        EXPECT_FALSE(state.cameraOn);
        EXPECT_FALSE(BridgeSim::LibraryLoaded());
    }
    EXPECT_THAT(m_sim.LogLines(), SizeIs(0));
}

TEST_F(AcpiBridgeTest, LibraryWithoutTheExportIsReleasedAndNotRead)
{
    ASSERT_TRUE(m_sim.InstallLibraryWithoutExport());
    m_sim.SetState("on");
    const WebcamState state = AcpiBridge::QueryWebcamState();
    EXPECT_FALSE(state.succeeded);
    EXPECT_FALSE(state.cameraOn);
    EXPECT_FALSE(BridgeSim::LibraryLoaded());

    const std::string pid = BridgeSim::PidField();
    // Attach and detach with no call between them: the library was loaded, the export was not
    // found, and the library was let go.
    EXPECT_THAT(m_sim.LogLines(), ElementsAre("fwrelay-noexport attach " + pid, "fwrelay-noexport detach " + pid));
}

// The checks above trust the stand-in to notice wrong arguments; this is
// what it says when the name is terminated and the request kept apart, so a
// "name=MTNC next=02" line cannot come from such a call.
TEST_F(AcpiBridgeTest, StandInRejectsATerminatedNameAndLeavesTheReplyAlone)
{
    ASSERT_TRUE(m_sim.InstallLibrary());
    m_sim.SetState("on");
    HMODULE library = LoadLibraryA("fwrelay_dll");
    ASSERT_NE(library, nullptr);
    using Fn = int(__cdecl*)(const char*, const unsigned char*, unsigned, unsigned char*, unsigned);
    auto run = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, "RunAcpiCommand")));
    ASSERT_NE(run, nullptr);

    // The literal adds a terminator, so the byte after "MTNC" is 0 and not the 2 that starts the
    // request.
    const char name[] = "MTNC";
    unsigned char request[32] = {2};
    unsigned char reply[32] = {};
    run(name, request, 32, reply, 32);
    // The file of a loaded library cannot be deleted, so it is released before BridgeSim cleans
    // up.
    FreeLibrary(library);

    unsigned char zero[32] = {};
    EXPECT_EQ(std::memcmp(reply, zero, sizeof reply), 0);
    const auto calls = m_sim.LogLines("call");
    ASSERT_THAT(calls, SizeIs(1));
    EXPECT_THAT(calls[0], HasSubstr("rejected"));
}

}  // namespace
