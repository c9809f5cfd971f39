#include <gtest/gtest.h>

#include <QGuiApplication>

// Icons are read the way the windows read them, which needs the toolkit's application object.
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) runs without the test environment and needs no toolkit.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
