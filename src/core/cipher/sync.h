// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler's lock and the condition its threads wait on. std::mutex and
// std::condition_variable on POSIX systems; on Windows the system's slim reader/writer lock and
// condition variable (sync_win32.cpp), since the mingw runtime builds the std ones on kernel
// semaphores and events: every wait and wake-up a system call, and under wine a round trip
// through the wineserver, where the pipeline's many hand-offs then spend most of their time.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qandor::core {

#ifdef _WIN32

// An SRWLOCK, taken exclusively; usable with std::lock_guard and std::unique_lock.
class Mutex final {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock() noexcept;
    void unlock() noexcept;

private:
    friend class Condition;
    void* m_lock = nullptr; // SRWLOCK_INIT; the same size (sync_win32.cpp checks)
};

// A CONDITION_VARIABLE that waits with a Mutex held by a std::unique_lock.
class Condition final {
public:
    Condition() = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    void wait(std::unique_lock<Mutex>& lock) noexcept;
    template <class Predicate> void wait(std::unique_lock<Mutex>& lock, Predicate done)
    {
        while (!done()) {
            wait(lock);
        }
    }
    void notify_all() noexcept;

private:
    void* m_condition = nullptr; // CONDITION_VARIABLE_INIT
};

#else

using Mutex = std::mutex;
using Condition = std::condition_variable;

#endif

} // namespace qandor::core
