// SPDX-License-Identifier: GPL-3.0-or-later
// The program Qandor: starts the application, reads its command line, creates the main window
// Form1 with the files named there (or hands them to a window a menu opened just before) and runs
// the event loop.
#include "core/secrets/process.h"
#include "ui/Qandor_code.h"
#include "ui/languages.h"
#include "ui/menu_handoff.h"
#include "ui/path_text.h"
#include "ui/window_arguments.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <optional>

namespace {

// --help and a wrong command line: on the terminal, and in a box, since a program started from a
// menu or a shortcut (and a Windows GUI program always) has no terminal to show them.
int showUsage(const qandor::ui::WindowArguments& arguments)
{
    const QString usage = qandor::ui::windowUsage();
    if (arguments.error.isEmpty()) {
        std::fputs(usage.toLocal8Bit().constData(), stdout);
        QMessageBox::information(nullptr, QStringLiteral("Qandor"), usage);
        return 0;
    }
    const QString text = QStringLiteral("qandor: %1\n\n%2").arg(arguments.error, usage);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    QMessageBox::warning(nullptr, QStringLiteral("Qandor"), text);
    return 2;
}

} // namespace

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
    // Qt has taken its own options out of the list already.
    const qandor::ui::WindowArguments arguments =
        qandor::ui::parseWindowArguments(QApplication::arguments().mid(1));
    if (arguments.help || !arguments.error.isEmpty()) {
        return showUsage(arguments);
    }
    // A start from a file manager's menu entry (--encrypt, --decrypt) first offers its files to a
    // window that such a start opened a moment ago (the copies of one selection in Explorer).
    std::optional<qandor::ui::MenuHandoff> handoff;
    if (arguments.direction) {
        qandor::ui::MenuFiles menu{*arguments.direction, {}};
        for (const QString& name : arguments.files) {
            menu.files.push_back(qandor::ui::toPath(QFileInfo(name).absoluteFilePath()));
        }
        if (handoff.emplace().offer(menu)) {
            return 0;
        }
    }
    qandor::ui::TForm1 Form1;
    // Files named by a desktop's "Open with" (%F in the menu entry), its right-click menu, or
    // typed after the program's name.
    Form1.openFiles(arguments.files, arguments.direction);
    Form1.show();
    if (handoff) {
        handoff->listen([&Form1](const qandor::ui::MenuFiles& menu) {
            QStringList names;
            for (const std::filesystem::path& file : menu.files) {
                names.append(qandor::ui::toQString(file));
            }
            return Form1.takeMenuFiles(menu.direction, names);
        });
    }
    return QApplication::exec();
}
