// Test entry: the player needs the class library's application object (offscreen in the tests).
#include <gtest/gtest.h>

#include "vcl/forms.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TApplicationHost host(argc, argv);
    return RUN_ALL_TESTS();
}
