// SPDX-License-Identifier: GPL-3.0-or-later
// The log's local text on Linux: the C library's locale formats, and names as their bytes.
#include "log/local_text.h"

#include <ctime>
#include <stdexcept>

namespace qandor::log::platform {

namespace {

// One field of the clock in the process's locale (%x: short date, %X: long time).
std::string formatted(std::chrono::system_clock::time_point when, const char* format)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) {
        throw std::range_error("The clock is out of range");
    }
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return {buffer, length};
}

} // namespace

std::string shortDate(std::chrono::system_clock::time_point when)
{
    return formatted(when, "%x");
}

std::string longTime(std::chrono::system_clock::time_point when)
{
    return formatted(when, "%X");
}

std::string nameBytes(const std::filesystem::path& name)
{
    return name.native();
}

} // namespace qandor::log::platform
