// The program Qandor: starts the application, creates the main window Form1 and runs the event
// loop.
#include "ui/Qandor_code.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    qandor::ui::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
