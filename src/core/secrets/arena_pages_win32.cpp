// SPDX-License-Identifier: GPL-3.0-or-later
// The arena's pages on Windows: reserved address space without access (PAGE_NOACCESS until
// committed), committed and VirtualLock'ed per block, decommitted when it comes back. Windows
// writes no core dump of its own (hardenProcess ends the process before Error Reporting can), so
// there is nothing to mark.
#include "core/secrets/arena_pages.h"

#include <windows.h>

#include <new>

namespace qandor::core::arena_pages {

namespace {

// Windows locks no more of a process's pages than its minimum working set holds, less a few pages
// of its own, and that minimum is 200 KiB by default: less than a command's secrets (about 280
// KiB while the key is read, a password file's up to 1 MiB more). The minimum grows by this much
// once a process, as its first arena is made; where the system refuses, take() reports the locks
// it refuses.
constexpr SIZE_T kLockable = SIZE_T{4} << 20U;

bool widenWorkingSet() noexcept
{
    SIZE_T least = 0;
    SIZE_T most = 0;
    const HANDLE self = ::GetCurrentProcess();
    if (::GetProcessWorkingSetSize(self, &least, &most) != 0) {
        return ::SetProcessWorkingSetSize(self, least + kLockable, most + kLockable) != 0;
    }
    return false;
}

} // namespace

std::byte* reserve(std::size_t bytes)
{
    [[maybe_unused]] static const bool widened = widenWorkingSet();
    void* at = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (at == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<std::byte*>(at);
}

void unreserve(std::byte* at, std::size_t /*bytes: a reservation goes whole*/) noexcept
{
    static_cast<void>(::VirtualFree(at, 0, MEM_RELEASE));
}

bool take(std::byte* at, std::size_t bytes)
{
    if (::VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        throw std::bad_alloc();
    }
    return ::VirtualLock(at, bytes) != 0;
}

void release(std::byte* at, std::size_t bytes) noexcept
{
    static_cast<void>(::VirtualUnlock(at, bytes));
    static_cast<void>(::VirtualFree(at, bytes, MEM_DECOMMIT));
}

} // namespace qandor::core::arena_pages
