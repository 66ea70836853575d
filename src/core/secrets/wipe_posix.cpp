// SPDX-License-Identifier: GPL-3.0-or-later
// Wiping and locking on POSIX systems: explicit_bzero is the C library's wipe that no optimiser
// removes; mlock keeps pages out of swap.
#include "core/secrets/wipe.h"

#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is POSIX, not C++
#include <sys/mman.h>
#include <unistd.h>

namespace qandor::core {

void secureWipe(std::span<std::uint8_t> bytes) noexcept
{
    // An empty span may hold no pointer at all, and explicit_bzero's pointer must not be null.
    if (!bytes.empty()) {
        ::explicit_bzero(bytes.data(), bytes.size());
    }
}

void lockPages(std::span<const std::byte> bytes) noexcept
{
    if (!bytes.empty()) {
        // Refused beyond RLIMIT_MEMLOCK; the secret is wiped all the same, so carry on.
        static_cast<void>(::mlock(bytes.data(), bytes.size()));
    }
}

void unlockPages(std::span<const std::byte> bytes) noexcept
{
    if (!bytes.empty()) {
        static_cast<void>(::munlock(bytes.data(), bytes.size()));
    }
}

std::size_t pageSize() noexcept
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

} // namespace qandor::core
