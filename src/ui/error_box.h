// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's error box shows: its caption (the application title) and its text.
#pragma once

#include <QString>

#include <filesystem>
#include <string>

namespace qandor::ui {

// The application title the error box carries: the program file's name without its folder, cut at
// its first ".", the first character kept as it is and the rest in lower case ("qandor").
QString applicationTitle(const std::filesystem::path& program);

// An exception's text (UTF-8) as the box shows it: in the user's language where it is one of the
// program's own error texts, with the full stop rule applied (the language's own full stop).
QString errorBoxText(const char* what);

// A batch failure's error text, which ends in its full stop already, in the user's language.
QString failureText(const std::string& error);

// A file's name and what went wrong with it ("x.txt: File not found."), with the separator of the
// user's language.
QString fileAndError(const QString& file, const QString& error);

} // namespace qandor::ui
