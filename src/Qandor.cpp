// The program Qandor: starts the application, creates the main window Form1, takes the files
// named on its command line and runs the event loop.
#include "core/process.h"
#include "ui/Qandor_code.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

int main(int argc, char* argv[])
{
    qandor::core::hardenProcess();
    // The log dates its entries in the user's formats. Qt sets the locale from the environment
    // on Unix only, so it is done here for every platform.
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    // The texts Qt draws (file dialogs, Yes and No, Cancel) in the user's language, from Qt's own
    // translations (Debian: qt6-translations-l10n). The program's own texts have none and stay
    // as they are; without a translation for the language Qt's English stays too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    qandor::ui::TForm1 Form1;
    // Files named by a desktop's "Open with" (%F in the menu entry) or typed after the program's
    // name; Qt has taken its own options out of the list already.
    Form1.openFiles(QApplication::arguments().mid(1));
    Form1.show();
    return QApplication::exec();
}
