/*
 * Replaces gtest's default result printer with one that writes failed checks itself and hands the
 * other events on. UseFailurePrinter takes the default printer out of gtest's listener list, gives
 * it to a FailurePrinter, which owns it, and appends that to the list. From then on
 * OnTestPartResult prints without calling the wrapped printer.
 */
#include "sim/rig/FailurePrinter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace rig {
namespace {

// gtest's own printer for everything but the failed checks, which it would
// also hand to a debugger.
class FailurePrinter : public ::testing::TestEventListener {
public:
    explicit FailurePrinter(::testing::TestEventListener* printer) : m_printer(printer) {}

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        // Passed checks print nothing; skips go on below, under their own word.
        if (result.type() == ::testing::TestPartResult::kSuccess) return;
        // The lines gtest prints, so that editors and logs read them alike.
        std::printf("%s", result.file_name() ? result.file_name() : "unknown file");
        // The line number is negative when gtest does not know it, and is then left out.
        if (result.line_number() >= 0) std::printf(":%d", result.line_number());
        std::printf(": %s\n%s\n", result.skipped() ? "Skipped" : "Failure", result.message());
        // stdout may be buffered; once flushed, the message survives a crash later in the test.
        std::fflush(stdout);
    }

    void OnTestProgramStart(const ::testing::UnitTest& unit) override { m_printer->OnTestProgramStart(unit); }
    void OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) override
    {
        m_printer->OnTestIterationStart(unit, iteration);
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsSetUpStart(unit);
    }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) override { m_printer->OnEnvironmentsSetUpEnd(unit); }
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override { m_printer->OnTestSuiteStart(suite); }
    // The older TestCase callbacks are forwarded beside the TestSuite ones, since the base class's
    // own versions do nothing and would swallow the call.
    void OnTestCaseStart(const ::testing::TestCase& suite) override { m_printer->OnTestCaseStart(suite); }
    void OnTestStart(const ::testing::TestInfo& test) override { m_printer->OnTestStart(test); }
    void OnTestDisabled(const ::testing::TestInfo& test) override { m_printer->OnTestDisabled(test); }
    void OnTestEnd(const ::testing::TestInfo& test) override { m_printer->OnTestEnd(test); }
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override { m_printer->OnTestSuiteEnd(suite); }
    void OnTestCaseEnd(const ::testing::TestCase& suite) override { m_printer->OnTestCaseEnd(suite); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsTearDownStart(unit);
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsTearDownEnd(unit);
    }
    void OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) override
    {
        m_printer->OnTestIterationEnd(unit, iteration);
    }
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override { m_printer->OnTestProgramEnd(unit); }

private:
    std::unique_ptr<::testing::TestEventListener> m_printer;
};

}  // namespace

void UseFailurePrinter()
{
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.default_result_printer();
    if (!printer) return;  // already ours
    // Release passes ownership to the caller and empties the default printer slot, which is why a
    // second call returns early above; Append passes the new printer to gtest.
    listeners.Append(new FailurePrinter(listeners.Release(printer)));
}

}  // namespace rig
