// SPDX-License-Identifier: GPL-3.0-or-later
// The program Qandor: starts the application, creates the main window Form1, takes the files
// named on its command line and runs the event loop.
#include "core/process.h"
#include "ui/Qandor_code.h"
#include "ui/languages.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    qandor::core::hardenProcess();
    // The log dates its entries in the user's formats. Qt sets the locale from the environment
    // on Unix only, so it is done here for every platform.
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    // The window's texts, and those Qt draws (file dialogs, Yes and No), in the user's language;
    // the log, the file names and the tools stay English.
    qandor::ui::installTranslations(application);
    qandor::ui::TForm1 Form1;
    // Files named by a desktop's "Open with" (%F in the menu entry) or typed after the program's
    // name; Qt has taken its own options out of the list already.
    Form1.openFiles(QApplication::arguments().mid(1));
    Form1.show();
    return QApplication::exec();
}
