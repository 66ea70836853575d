// Test entry point: a HOME of its own, then one QApplication for the whole run, as every widget
// needs one.
#include "support/isolated_home.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    // Before the application: Qt may read its settings as soon as it starts.
    const qandor::test::IsolatedHome home;
    // Listing the tests (CMake does it at build time, with no display) needs no application.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
