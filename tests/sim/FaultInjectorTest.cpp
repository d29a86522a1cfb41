// The fault injector (sim/fault) on a target whose calls are known
// (FaultTarget.cpp): a rule fails exactly the calls it names, the way the
// failure table says, with the stack as the caller left it, and the log
// counts what the target did, however it ended.
#include "sim/rig/FaultyCopy.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

const std::string kTarget = std::string(rig::kSimDir) + "fault_target.exe";
const std::string kOutput = std::string(rig::kSimDir) + "fault_target.txt";
const std::string kLog = std::string(rig::kSimDir) + "fault_target.log";

// The target's lines by their first two words ("SetPropA 2").
std::map<std::string, std::string> TargetLines()
{
    std::map<std::string, std::string> lines;
    std::istringstream text(rig::ReadFileText(kOutput));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // written in text mode
        std::istringstream words(line);
        std::string name, number, rest;
        words >> name >> number;
        std::getline(words, rest);
        lines[name + " " + number] = rest.empty() ? rest : rest.substr(1);
    }
    return lines;
}

rig::FaultLog RunTarget(const std::string& rules, const std::string& mode = "")
{
    DeleteFileA(kOutput.c_str());
    rig::FaultyCopy copy = rig::FaultyCopy::Start(rules, kLog, kTarget, " \"" + kOutput + "\"" + mode);
    rig::FaultLog log;
    EXPECT_TRUE(copy.Started());
    EXPECT_TRUE(copy.WaitLog(30000, log)) << "no whole log";
    return log;
}

}  // namespace

TEST(FaultInjectorTest, ARuleFailsTheNamedCallsTheDocumentedWayAndNoOthers)
{
    // Calls 2 and 3 of SetPropA through the table; only the second post.
    const rig::FaultLog log = RunTarget("SetPropA:2:1,PostMessageA:1:0:arg1=0x8002");
    ASSERT_TRUE(log.attached);
    EXPECT_FALSE(log.unknownRule);
    EXPECT_EQ(log.exitCode, 0u);
    auto lines = TargetLines();
    // "ok last-error stack-moved": the first ran; the next two failed with
    // the table's error, and the stack is where it was either way.
    EXPECT_EQ(lines["SetPropA 1"].substr(0, 2), "1 ");
    EXPECT_EQ(lines["SetPropA 2"], "0 8 0");
    EXPECT_EQ(lines["SetPropA 3"], "0 8 0");
    EXPECT_EQ(lines["SetPropA 1"].substr(lines["SetPropA 1"].rfind(' ')), " 0");
    // Found at run time, the same function has a counter of its own and the
    // rule's window is past.
    EXPECT_EQ(lines["found-SetPropA 1"], "1");
    EXPECT_EQ(lines["found-SetPropA 2"], "1");
    EXPECT_EQ(lines["PostMessageA 32769"], "1 0");
    EXPECT_EQ(lines["PostMessageA 32770"], "0 1816");

    const rig::FaultLog::Call* set = log.Find("SetPropA");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, "USER32.dll!SetPropA");
    EXPECT_EQ(set->calls, 3);
    EXPECT_EQ(set->failed, 2);
    EXPECT_EQ(set->firstFailed, 2);
    bool foundCounted = false;
    for (const rig::FaultLog::Call& c : log.calls) {
        if (c.name == "*!SetPropA") {
            foundCounted = true;
            EXPECT_EQ(c.calls, 2);
            EXPECT_EQ(c.failed, 0);
        }
    }
    EXPECT_TRUE(foundCounted) << "the function found at run time was not counted";
    ASSERT_NE(log.Find("PostMessageA"), nullptr);
    EXPECT_EQ(log.Find("PostMessageA")->calls, 2);
    EXPECT_EQ(log.Find("PostMessageA")->failed, 1);
}

TEST(FaultInjectorTest, WithoutRulesEveryCallRunsAndIsCounted)
{
    const rig::FaultLog log = RunTarget("-");
    ASSERT_TRUE(log.attached);
    auto lines = TargetLines();
    for (const char* key : {"SetPropA 1", "SetPropA 2", "SetPropA 3"}) {
        EXPECT_EQ(lines[key].substr(0, 2), "1 ") << key;
    }
    EXPECT_EQ(lines["PostMessageA 32770"], "1 0");
    ASSERT_NE(log.Find("SetPropA"), nullptr);
    EXPECT_EQ(log.Find("SetPropA")->calls, 3);
    EXPECT_EQ(log.Find("SetPropA")->failed, 0);
}

TEST(FaultInjectorTest, ARuleNamingAFunctionWithNoFailureIsReported)
{
    const rig::FaultLog log = RunTarget("GetLastError:1:0");
    EXPECT_TRUE(log.unknownRule);
    EXPECT_EQ(log.exitCode, 0u);
}

// Ended with no library told, as by a crash (a real one would start Wine's
// debugger here).
TEST(FaultInjectorTest, TheCountsOutliveAnEndNoLibraryHears)
{
    const rig::FaultLog log = RunTarget("SetPropA:1:0", " abort");
    EXPECT_EQ(log.exitCode, 3u);
    ASSERT_NE(log.Find("SetPropA"), nullptr);
    EXPECT_EQ(log.Find("SetPropA")->calls, 3);
    EXPECT_EQ(log.Find("SetPropA")->failed, 1);
}
