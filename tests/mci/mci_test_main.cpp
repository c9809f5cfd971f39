// Test entry: the player needs the class library's application object (offscreen in the tests).
#include <gtest/gtest.h>

#include <cstdlib>

#include "mci/media_device.h"
#include "vcl/forms.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time happens without the test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    mci::SetUpMediaLibraries();
    TApplicationHost host(argc, argv);
    return RUN_ALL_TESTS();
}
