// Test entry: the programs' application object (offscreen in CI) around the GoogleTest run.
#include "platform/application.h"
#include "testrun.h"
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("RERI_SOURCE_DIR"))
        qputenv("RERI_SOURCE_DIR", RERI_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("RERI_BINARY_DIR"))
        qputenv("RERI_BINARY_DIR", RERI_BINARY_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    platform::Application app(argc, argv);
    // The programs, tools and scripts that the tests start inherit the test process's mask: the
    // test process takes the termination signals the default way, as they must.
    platform::defaultSignalMaskForChild();
    testing_support::installTestRun();
    return RUN_ALL_TESTS();
}
