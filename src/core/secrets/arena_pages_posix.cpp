// SPDX-License-Identifier: GPL-3.0-or-later
// The arena's pages on POSIX systems: an anonymous mapping without access, marked MADV_DONTDUMP
// on Linux (the mark stays with every part of it that mprotect later splits off), mlock per block.
#include "core/secrets/arena_pages.h"

#include <sys/mman.h>

#include <new>

namespace qandor::core::arena_pages {

std::byte* reserve(std::size_t bytes)
{
    // MAP_NORESERVE: address space only; memory is committed page by page as blocks are taken.
    void* at =
        ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) {
        throw std::bad_alloc();
    }
#ifdef MADV_DONTDUMP
    // A core written by the kernel or by gcore leaves the whole arena out. Old kernels lack the
    // mark; the process's zero core limit still stands there.
    static_cast<void>(::madvise(at, bytes, MADV_DONTDUMP));
#endif
    return static_cast<std::byte*>(at);
}

void unreserve(std::byte* at, std::size_t bytes) noexcept
{
    static_cast<void>(::munmap(at, bytes));
}

bool take(std::byte* at, std::size_t bytes)
{
    if (::mprotect(at, bytes, PROT_READ | PROT_WRITE) != 0) {
        throw std::bad_alloc();
    }
    return ::mlock(at, bytes) == 0;
}

void release(std::byte* at, std::size_t bytes) noexcept
{
    static_cast<void>(::munlock(at, bytes));
    // The memory goes back to the system (the next use of these pages reads zeros), and the pages
    // fault again until they are taken.
    static_cast<void>(::madvise(at, bytes, MADV_DONTNEED));
    static_cast<void>(::mprotect(at, bytes, PROT_NONE));
}

} // namespace qandor::core::arena_pages
