// SPDX-License-Identifier: GPL-3.0-or-later
// Where every tool starts: its arguments as UTF-8 text, and standard output and error that show
// UTF-8 text, on every system. entry_posix.cpp defines main, entry_win32.cpp wmain (wide
// arguments, so no name is ever squeezed through the ANSI code page); both call the tool's
// toolMain.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qandor::tools {

// The tool's own main, given the arguments after the program's name: UTF-8 on Windows, the bytes
// as given on Linux (UTF-8 on any usual system).
int toolMain(const std::vector<std::string>& args);

// An argument as a file name, and a file name as text for a message.
std::filesystem::path pathFromArgument(std::string_view argument);
std::string pathText(const std::filesystem::path& name);

} // namespace qandor::tools
