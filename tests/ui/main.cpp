// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the window's tests: a HOME of their own, then one QApplication for the whole run,
// as every widget needs one. The translated window's tests (QANDOR_INSTALL_TRANSLATIONS) then
// install the translations the environment asks for (LANGUAGE=de) exactly as the program does.
#include "support/isolated_home.h"
#include "ui/languages.h"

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
#ifdef QANDOR_INSTALL_TRANSLATIONS
    qandor::ui::installTranslations(application);
#endif
    return RUN_ALL_TESTS();
}
