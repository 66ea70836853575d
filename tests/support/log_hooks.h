// The log's test seams, set for one test and always put back.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace qandor::test {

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
