// What the window's error box shows: its caption (the application title) and its text.
#pragma once

#include <QString>

#include <filesystem>

namespace qandor::ui {

// The application title the error box carries: the program file's name without its folder, cut at
// its first ".", the first character kept as it is and the rest in lower case ("qandor").
QString applicationTitle(const std::filesystem::path& program);

// An exception's text (UTF-8) as the box shows it, with the full stop rule applied.
QString errorBoxText(const char* what);

} // namespace qandor::ui
