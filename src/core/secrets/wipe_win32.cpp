// SPDX-License-Identifier: GPL-3.0-or-later
// Wiping and locking on Windows: SecureZeroMemory is the system's wipe that no optimiser removes;
// VirtualLock keeps pages in the working set, out of the page file.
#include "core/secrets/wipe.h"

#include <windows.h>

namespace qandor::core {

void secureWipe(std::span<std::uint8_t> bytes) noexcept
{
    ::SecureZeroMemory(bytes.data(), bytes.size());
}

void lockPages(std::span<const std::byte> bytes) noexcept
{
    if (!bytes.empty()) {
        // Refused beyond the working set's minimum; the secret is wiped all the same.
        static_cast<void>(::VirtualLock(const_cast<std::byte*>(bytes.data()), bytes.size()));
    }
}

void unlockPages(std::span<const std::byte> bytes) noexcept
{
    if (!bytes.empty()) {
        static_cast<void>(::VirtualUnlock(const_cast<std::byte*>(bytes.data()), bytes.size()));
    }
}

std::size_t pageSize() noexcept
{
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

} // namespace qandor::core
