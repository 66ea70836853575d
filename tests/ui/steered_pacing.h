// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests' pacing of work (see ui/work_pacing.h), which a test steers: a hook that can
// hold a job at a point of its choosing whatever the machine's speed, the progress dialog's
// delay, and a count of the names walks looked at. All are process-wide and start as the
// program's own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qandor::test {

// Called where ui::paceWork is: on the worker as the work starts (0 bytes of 0) and after each
// buffer with the bytes done, the total and the stop flag. An empty hook removes it.
using WorkHook =
    std::function<void(std::uint64_t done, std::uint64_t total, const std::atomic<bool>& stop)>;
void setWorkHook(WorkHook hook);

// In place of ui::kProgressDelay, so a test can make it longer than any test runs and tell a
// dialog shown too soon from a slow machine; zero restores kProgressDelay.
void setProgressDelay(std::chrono::milliseconds delay);

// How many names the window's folder walks have been about to look at (ui::watchName), so far.
std::size_t namesLookedAt();

} // namespace qandor::test
