// SPDX-License-Identifier: GPL-3.0-or-later
#include "steered_pacing.h"

#include "ui/work_pacing.h"

#include <mutex>
#include <utility>

namespace {

// Guards `hook` alone; the other two are atomics, since the worker and the test may use them at
// once.
std::mutex hookMutex;
qandor::test::WorkHook hook;
std::atomic<std::chrono::milliseconds::rep> delay{0};
std::atomic<std::size_t> names{0};

} // namespace

void qandor::test::setWorkHook(WorkHook newHook)
{
    const std::lock_guard lock(hookMutex);
    // A call already running keeps its own copy, so replacing the hook does not wait for it to
    // end.
    hook = std::move(newHook);
}

void qandor::test::setProgressDelay(std::chrono::milliseconds newDelay)
{
    delay.store(newDelay.count());
}

std::chrono::milliseconds qandor::ui::progressDelay()
{
    const std::chrono::milliseconds set(delay.load());
    // Zero or less means no override: 250 gives 250 ms, 0 gives `kProgressDelay`.
    return set.count() > 0 ? set : kProgressDelay;
}

void qandor::ui::paceWork(std::uint64_t done, std::uint64_t total, const std::atomic<bool>& stop)
{
    // Called outside the lock: a hook may wait for as long as its test holds the job.
    test::WorkHook current;
    {
        const std::lock_guard lock(hookMutex);
        current = hook;
    }
    if (current) {
        current(done, total, stop);
    }
}

std::size_t qandor::test::namesLookedAt()
{
    return names.load();
}

void qandor::ui::watchName(const std::filesystem::path& /*name*/)
{
    // Nothing resets this count, so a test should compare two readings.
    names.fetch_add(1);
}
