// The main function of the Windows-side test programs.
#include "sim/rig/FailurePrinter.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    rig::UseFailurePrinter();
    return RUN_ALL_TESTS();
}
