// SPDX-License-Identifier: GPL-3.0-or-later
// The program's pacing: the dialog after kProgressDelay, and reports and names that pass
// straight on.
#include "ui/work_pacing.h"

namespace qandor::ui {

std::chrono::milliseconds progressDelay()
{
    return kProgressDelay;
}

void paceWork(std::uint64_t /*done*/, std::uint64_t /*total*/, const std::atomic<bool>& /*stop*/) {}

void watchName(const std::filesystem::path& /*name*/) {}

} // namespace qandor::ui
