// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the window's command line. Plain loops rather than QCommandLineParser: the texts stay
// those of the manual page, and a name is never taken for an option after "--".
#include "ui/window_arguments.h"

namespace qandor::ui {

// Sorts the arguments in one pass into files, a direction, a help flag and an error text, and
// supplies the usage text. A bad option does not end the pass: later files and flags are still
// collected, so the caller has to check the error itself.
WindowArguments parseWindowArguments(const QStringList& arguments)
{
    WindowArguments parsed;
    bool options = true;
    for (const QString& argument : arguments) {
        // A lone "-" and an empty argument count as files. After "--" everything does: "-- --help
        // --" gives the files "--help" and "--".
        if (!options || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            parsed.files.append(argument);
            continue;
        }
        std::optional<core::Direction> direction;
        if (argument == QLatin1String("--")) {
            options = false;
        } else if (argument == QLatin1String("--encrypt")) {
            direction = core::Direction::Encrypt;
        } else if (argument == QLatin1String("--decrypt")) {
            direction = core::Direction::Decrypt;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.help = true;
        } else if (parsed.error.isEmpty()) {
            // The first error is kept: "-x --encrypt --decrypt" reports only -x.
            parsed.error = QStringLiteral("unknown option %1 (a file whose name starts with "
                                          "\"-\" goes after \"--\")")
                               .arg(argument);
        }
        if (direction) {
            // Repeating the same option is accepted; only a differing direction conflicts.
            if (parsed.direction && parsed.direction != direction && parsed.error.isEmpty()) {
                parsed.error = QStringLiteral("--encrypt and --decrypt exclude each other");
            }
            // The last one wins even in a conflict: "--encrypt --decrypt" leaves Decrypt beside
            // the error.
            parsed.direction = direction;
        }
    }
    return parsed;
}

QString windowUsage()
{
    // The option names are written out here separately from the comparisons in
    // parseWindowArguments, so both places must change together.
    return QStringLiteral(
        "Usage: qandor [--encrypt | --decrypt] [--] [FILE...]\n"
        "\n"
        "Opens the window with the files named: a file whose name ends in \".ke\u00FF\" becomes\n"
        "the key, the other files and folders the sources (several make one batch).\n"
        "Nothing runs until you press Encrypt or Decrypt.\n"
        "\n"
        "  --encrypt   make Encrypt the default button (Enter presses it) once a key and\n"
        "              the sources are chosen; the file managers' \"Encrypt with Qandor\"\n"
        "  --decrypt   the same for Decrypt\n"
        "  --          what follows is a file, even when its name starts with \"-\"\n"
        "  -h, --help  this text\n"
        "\n"
        "Qt's own options (-platform, -style...) are taken too.\n");
}

} // namespace qandor::ui
