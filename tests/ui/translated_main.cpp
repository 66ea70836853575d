// Entry point of the translated window's tests: as the other window tests, and then the
// translations installed from the environment (LANGUAGE=de) exactly as the program installs them.
#include "support/isolated_home.h"
#include "ui/languages.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    const qandor::test::IsolatedHome home;
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication application(argc, argv);
    qandor::ui::installTranslations(application);
    return RUN_ALL_TESTS();
}
