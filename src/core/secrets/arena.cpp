// SPDX-License-Identifier: GPL-3.0-or-later
// The secrets' arena: blocks of whole pages, each with a page before and after it that is never
// handed out, so a read or write past a block's end faults instead of reaching another secret.
#include "core/secrets/arena.h"

#include "core/secrets/arena_pages.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <span>

namespace qandor::core {

SecretArena::SecretArena(std::size_t capacity)
    : m_page(pageSize()), m_pages(pagesFor(capacity) + 2),
      m_base(arena_pages::reserve(m_pages * m_page))
{}

SecretArena::~SecretArena()
{
    for (const auto& [first, pages] : m_used) {
        secureWipe(std::span(m_base + first * m_page, pages * m_page));
        arena_pages::release(m_base + first * m_page, pages * m_page);
    }
    arena_pages::unreserve(m_base, m_pages * m_page);
}

std::size_t SecretArena::pagesFor(std::size_t bytes) const noexcept
{
    return (std::max<std::size_t>(bytes, 1) + m_page - 1) / m_page;
}

void* SecretArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    // A block starts on a page, which serves any alignment a secret asks for.
    assert(alignment <= m_page);
    static_cast<void>(alignment);
    const std::size_t pages = pagesFor(bytes);
    const std::lock_guard lock(m_mutex);
    // First fit. Page 0 and the page after every block stay untouched: the guards.
    std::size_t first = 1;
    for (const auto& [used, usedPages] : m_used) {
        if (first + pages + 1 <= used) {
            break;
        }
        first = used + usedPages + 1;
    }
    if (first + pages + 1 > m_pages) {
        throw std::bad_alloc();
    }
    std::byte* at = m_base + first * m_page;
    if (!arena_pages::take(at, pages * m_page)) {
        m_lockRefused = true;
    }
    m_used.emplace(first, pages);
    return at;
}

void SecretArena::do_deallocate(void* p, std::size_t bytes, std::size_t /*alignment*/)
{
    auto* at = static_cast<std::byte*>(p);
    const std::size_t pages = pagesFor(bytes);
    // Wiped while still locked: the bytes never reach swap on their way out.
    secureWipe(std::span(at, pages * m_page));
    arena_pages::release(at, pages * m_page);
    const std::lock_guard lock(m_mutex);
    m_used.erase(static_cast<std::size_t>(at - m_base) / m_page);
}

bool SecretArena::contains(const void* p) const noexcept
{
    const auto* at = static_cast<const std::byte*>(p);
    // Compared as numbers: pointers into different objects have no order in C++.
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const auto base = reinterpret_cast<std::uintptr_t>(m_base);
    if (address < base || address >= base + m_pages * m_page) {
        return false;
    }
    const std::size_t page = (address - base) / m_page;
    const std::lock_guard lock(m_mutex);
    auto block = m_used.upper_bound(page);
    if (block == m_used.begin()) {
        return false;
    }
    --block;
    return page < block->first + block->second;
}

std::size_t SecretArena::blocksOut() const noexcept
{
    const std::lock_guard lock(m_mutex);
    return m_used.size();
}

std::size_t SecretArena::bytesOut() const noexcept
{
    const std::lock_guard lock(m_mutex);
    std::size_t pages = 0;
    for (const auto& block : m_used) {
        pages += block.second;
    }
    return pages * m_page;
}

SecretArena& secretArena()
{
    // Never destroyed (see the header); 64 MiB of address space, of which only blocks in use are
    // memory.
    static auto* const arena = new SecretArena(std::size_t{64} << 20U);
    return *arena;
}

} // namespace qandor::core
