// SPDX-License-Identifier: GPL-3.0-or-later
// Wiping secrets: the one way the program overwrites memory that held key rows, a password,
// plaintext or ciphertext; and keeping the pages of secrets out of swap. One implementation per
// platform, chosen by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qandor::core {

// Overwrites `bytes` with zeros in a way the optimiser may not drop, even when the memory is
// freed right after.
void secureWipe(std::span<std::uint8_t> bytes) noexcept;
inline void secureWipe(std::span<std::byte> bytes) noexcept
{
    secureWipe({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
}

// Keeps the pages under `bytes` in memory (mlock, VirtualLock), so a secret never goes to swap.
// Where the system refuses (a user's lock limit), nothing is said: the secret is still wiped.
// Locks do not nest: unlocking a page unlocks it for every object on it.
void lockPages(std::span<const std::byte> bytes) noexcept;
void unlockPages(std::span<const std::byte> bytes) noexcept;
// The size of a memory page, the unit of locking.
std::size_t pageSize() noexcept;

// Locks the pages of one object for its own life, and unlocks them when it goes (after the owner
// has wiped it, as members are destroyed after the owner's destructor body).
class PageLock final {
public:
    explicit PageLock(std::span<const std::byte> bytes) noexcept : m_bytes(bytes)
    {
        lockPages(m_bytes);
    }
    ~PageLock() { unlockPages(m_bytes); }
    PageLock(const PageLock&) = delete;
    PageLock& operator=(const PageLock&) = delete;

private:
    std::span<const std::byte> m_bytes;
};

} // namespace qandor::core
