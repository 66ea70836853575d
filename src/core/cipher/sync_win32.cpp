// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler's lock and condition on Windows: SRWLOCK and CONDITION_VARIABLE, which wait in
// user space until they must sleep.
#include "core/cipher/sync.h"

#include <windows.h>

namespace qandor::core {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

namespace {

SRWLOCK* srwOf(void*& storage)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the storage is the lock
    return reinterpret_cast<SRWLOCK*>(&storage);
}

} // namespace

void Mutex::lock() noexcept
{
    ::AcquireSRWLockExclusive(srwOf(m_lock));
}

void Mutex::unlock() noexcept
{
    ::ReleaseSRWLockExclusive(srwOf(m_lock));
}

void Condition::wait(std::unique_lock<Mutex>& lock) noexcept
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the storage is the variable
    auto* condition = reinterpret_cast<CONDITION_VARIABLE*>(&m_condition);
    // With INFINITE it returns only once woken (or spuriously, which the callers' loops allow).
    ::SleepConditionVariableSRW(condition, srwOf(lock.mutex()->m_lock), INFINITE, 0);
}

void Condition::notify_all() noexcept
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the storage is the variable
    ::WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&m_condition));
}

} // namespace qandor::core
