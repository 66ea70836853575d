// SPDX-License-Identifier: GPL-3.0-or-later
// The system's side of the secrets' arena: address space that nothing can touch until its pages
// are handed out, kept out of core dumps, and pages locked in memory while they are in use.
// arena_pages_posix.cpp and arena_pages_win32.cpp, chosen by CMake.
#pragma once

#include <cstddef>

namespace qandor::core::arena_pages {

// Address space for `bytes` (whole pages): inaccessible, so a stray read or write faults, and
// marked to stay out of a core dump where the system can mark it (Linux). Raises std::bad_alloc.
std::byte* reserve(std::size_t bytes);
// Gives the address space back; every page in it has been released.
void unreserve(std::byte* at, std::size_t bytes) noexcept;

// Makes reserved pages readable and writable (they read as zeros) and locks them in memory.
// Returns false when the system refused the lock (a user's RLIMIT_MEMLOCK, Windows' working set
// minimum): the pages are usable all the same. Raises std::bad_alloc when they cannot be had.
bool take(std::byte* at, std::size_t bytes);
// Unlocks pages that are already wiped, gives their memory back and makes them inaccessible.
void release(std::byte* at, std::size_t bytes) noexcept;

} // namespace qandor::core::arena_pages
