// SPDX-License-Identifier: GPL-3.0-or-later
// What the log takes from the system it runs on: the date and time as the user reads them, and a
// name as UTF-8 bytes. local_text_posix.cpp and local_text_win32.cpp implement it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace qandor::log::platform {

// `when` in the user's short date format, as the system formats it: strftime's %x in the
// process's locale on Linux, GetDateFormatEx with the user's settings on Windows.
std::string shortDate(std::chrono::system_clock::time_point when);
// `when` in the user's long time format, without a time zone: %X, or GetTimeFormatEx.
std::string longTime(std::chrono::system_clock::time_point when);
// A name's bytes for the log. Linux names are bytes already (UTF-8 on any usual system) and are
// taken as they are; Windows names are UTF-16 and are encoded as UTF-8 (an unpaired surrogate as
// U+FFFD), whatever the system's ANSI code page.
std::string nameBytes(const std::filesystem::path& name);

} // namespace qandor::log::platform
