// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's progress bar.
#include "progress_bar.h"

#include "entry.h"
#include "shown_name.h"
#include "terminal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace qandor::tools::cli {

// Draws one status line on standard error and keeps redrawing it in place. update limits how often
// that happens and fits the file's name into the terminal's width; clear wipes the line and makes
// the next update draw at once. With m_shown false neither writes anything.
void ProgressBar::update(const command::BatchProgress& at)
{
    if (!m_shown) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A new file, or a bar just cleared, is drawn without waiting; other updates within 100 ms of
    // the last drawing are dropped.
    const bool newFile = at.index != m_index || !m_drawn;
    if (!newFile && now - m_lastDraw < std::chrono::milliseconds(100)) {
        return;
    }
    m_index = at.index;
    m_lastDraw = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // The average since the bar was made, not the current speed. In the first 0.2 seconds it stays
    // 0, which leaves out rate and time left below.
    const double rate = seconds > 0.2 ? static_cast<double>(at.done) / seconds : 0.0;
    const auto percent = [](std::uint64_t part, std::uint64_t whole) {
        // An empty file or batch counts as complete, which also avoids dividing by zero.
        return whole == 0 ? 100 : static_cast<int>(part * 100 / whole);
    };
    const int overall = percent(at.done, at.total);
    constexpr int kBar = 20;
    std::string line = "\r\x1b[K" + std::to_string(overall) + "% [";
    // Rounds down: 37% fills 7 of the 20 places, and only 100% fills them all.
    const int filled = overall * kBar / 100;
    line += std::string(static_cast<std::size_t>(filled), '#');
    line += std::string(static_cast<std::size_t>(kBar - filled), '.');
    line += "] " + std::to_string(at.index + 1) + "/" + std::to_string(at.count);
    char figures[96];
    if (rate > 0) {
        // Seconds, shown as minutes and seconds: 65 gives 1:05, and 3700 gives 61:40, as there are
        // no hours.
        const auto left = static_cast<long long>(static_cast<double>(at.total - at.done) / rate);
        std::snprintf(figures, sizeof figures, " %d%% %.1f MiB/s %lld:%02lld left",
                      percent(at.fileDone, at.fileTotal), rate / (1024.0 * 1024.0), left / 60,
                      left % 60);
    } else {
        std::snprintf(figures, sizeof figures, " %d%%", percent(at.fileDone, at.fileTotal));
    }
    std::string name = shownName(at.file->source.shown());
    const std::size_t width = standardErrorWidth();
    // The name gets what the other parts leave. With width 80, a line of 35 and figures of 25,
    // room is 80 - 64 = 16. The test keeps the unsigned subtraction from wrapping on a narrow
    // terminal.
    const std::size_t room = width > line.size() + std::strlen(figures) + 4
                                 ? width - (line.size() + std::strlen(figures) + 4)
                                 : 0;
    if (characterCount(name) > room) {
        // Keeps the end of a long name: with room 16, "..." and its last 13 characters.
        name = room > 3 ? "..." + lastCharacters(name, room - 3) : std::string();
    }
    line += " " + name + figures;
    std::cerr << line << std::flush;
    m_drawn = true;
}

void ProgressBar::clear()
{
    // With no bar on the line nothing is sent, so clear can be called repeatedly.
    if (m_shown && m_drawn) {
        std::cerr << "\r\x1b[K" << std::flush;
        m_drawn = false;
    }
}

} // namespace qandor::tools::cli
