// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's progress bar on standard error: overall and per file, with rate and time left.
#pragma once

#include "command/batch.h"

#include <chrono>
#include <cstddef>

namespace qandor::tools::cli {

class ProgressBar final {
public:
    explicit ProgressBar(bool shown) : m_shown(shown) {}
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(const command::BatchProgress& at);
    // Takes the bar off the line, so a message can be printed in its place.
    void clear();

private:
    bool m_shown;
    bool m_drawn = false;
    std::size_t m_index = 0;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDraw{};
};

} // namespace qandor::tools::cli
