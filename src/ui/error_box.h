// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's error box shows: its caption (the application title) and its text.
#pragma once

#include "core/errors/errors.h"

#include <QString>

#include <exception>
#include <filesystem>
#include <stdexcept>

namespace qandor::ui {

// The application title the error box carries: the program file's name without its folder, cut at
// its first ".", the first character kept as it is and the rest in lower case ("qandor").
QString applicationTitle(const std::filesystem::path& program);

// An error the window words itself, already in the user's language (UTF-8).
class EWindowError final : public std::runtime_error {
public:
    explicit EWindowError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// What went wrong, as the window says it: by its code in the user's language ("I/O error N" as a
// pattern, a text no table holds as it is), ending in the language's full stop.
QString errorText(const core::Fault& error);

// A caught exception's text as the box shows it (errorText, or an EWindowError's own words).
QString errorBoxText(const std::exception& error);

// One of the window's own error texts (QT_TRANSLATE_NOOP in "qandor::ui::Errors"), translated,
// without a full stop.
QString windowErrorText(const char* english);

// A file's name and what went wrong with it ("x.txt: File not found."), with the separator of the
// user's language.
QString fileAndError(const QString& file, const QString& error);

} // namespace qandor::ui
