// Fails on purpose, three times in two tests: ctest passes this program only
// when it reports every planted failure, in gtest's own lines, and reaches
// gtest's summary (tests/sim/CMakeLists.txt).
#include <gtest/gtest.h>

TEST(FailurePrinterTest, ChecksGoOnAfterAFailedOne)
{
    ADD_FAILURE() << "planted: first";
    EXPECT_EQ(1, 2) << "planted: second, in the same test";
}

TEST(FailurePrinterTest, LaterTestsStillRun)
{
    ADD_FAILURE() << "planted: third, in the next test";
}
