// The program Qandor: starts the application, creates the main window Form1 and runs the event
// loop.
#include "core/process.h"
#include "ui/Qandor_code.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    qandor::core::hardenProcess();
    // The log dates its entries in the user's formats. Qt sets the locale from the environment
    // on Unix only, so it is done here for every platform.
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    qandor::ui::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
