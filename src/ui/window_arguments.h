// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line: `qandor [--encrypt | --decrypt] [FILE...]`, as the file managers'
// menus and "Open with" start it.
#pragma once

#include "core/keys/keyring.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qandor::ui {

struct WindowArguments {
    QStringList files;
    // --encrypt or --decrypt: the command the menu entry was named after, which becomes the
    // window's default button once a key and the sources are chosen.
    std::optional<core::Direction> direction;
    bool help = false;
    // Empty when the line was understood; else what was wrong, for the user.
    QString error;
};

// Reads `arguments` (QApplication::arguments() less the program's name, Qt's own options taken
// out already). "--" ends the options, so a file whose name starts with "-" can follow it.
WindowArguments parseWindowArguments(const QStringList& arguments);

// The text of `qandor --help`.
QString windowUsage();

} // namespace qandor::ui
