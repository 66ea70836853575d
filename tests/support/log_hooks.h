// SPDX-License-Identifier: GPL-3.0-or-later
// The log's test seams, set for one test and always put back.
#pragma once

#include "support/test_support.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace qandor::test {

// 2024-03-14 09:26:53 UTC, a moment the tests date entries with, as the log writes it under the
// tests' LC_ALL=C.UTF-8 and TZ=UTC: strftime's %x and %X on Linux, the en-US short date and long
// time on Windows (wine takes the user's locale from LC_ALL).
inline const std::string kLoggedMoment =
    kWindows ? "3/14/2024 @ 9:26:53 AM" : "03/14/24 @ 09:26:53";

// For its life, the log lies beside `program` (as it lies beside the executable) and, when `at` is
// given, dates every entry at that moment; after it, the real executable path and clock are back,
// whatever the test set meanwhile, so no test leaks its seams into the next.
class LogHooks final {
public:
    explicit LogHooks(const std::filesystem::path& program,
                      std::optional<std::chrono::system_clock::time_point> at = std::nullopt);
    ~LogHooks();
    LogHooks(const LogHooks&) = delete;
    LogHooks& operator=(const LogHooks&) = delete;
};

// Puts back the real clock and executable path.
void resetLogHooks();

} // namespace qandor::test
