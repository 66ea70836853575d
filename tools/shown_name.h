// SPDX-License-Identifier: GPL-3.0-or-later
// Names as qandor-cli shows them on a terminal: one line each, nothing the terminal would obey.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace qandor::tools {

// The name as UTF-8 text with C-style escapes for what would break the line or reach the
// terminal as a command: \n, \r, \t, \x1b and every other control character as \xNN, and each
// byte that is not part of valid UTF-8 as \xNN.
std::string shownName(const std::filesystem::path& name);
std::string escapedText(std::string_view text);

// The last `columns` characters of `text` (whole UTF-8 sequences, never half of one).
std::string lastCharacters(const std::string& text, std::size_t columns);
// The number of characters (UTF-8 sequences) in `text`.
std::size_t characterCount(std::string_view text);

} // namespace qandor::tools
