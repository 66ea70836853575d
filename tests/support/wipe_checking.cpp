// SPDX-License-Identifier: GPL-3.0-or-later
// The memory resource that checks blocks are wiped when they come back.
#include "support/wipe_checking.h"

#include <algorithm>

namespace qandor::test {

// Counts returned blocks of exactly this size, wiped or not: after 64, 64 and 32 bytes come back,
// 64 gives 2. Blocks still out are not counted.
std::size_t WipeCheckingMemory::blocksOfSize(std::size_t bytes) const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count(m_sizes.begin(), m_sizes.end(), bytes));
}

std::size_t WipeCheckingMemory::largestBlock() const
{
    const std::lock_guard lock(m_mutex);
    // On an empty list max_element returns end(), which must not be dereferenced, hence the 0.
    return m_sizes.empty() ? 0 : *std::max_element(m_sizes.begin(), m_sizes.end());
}

std::size_t WipeCheckingMemory::blocksBack() const
{
    const std::lock_guard lock(m_mutex);
    return m_sizes.size();
}

std::size_t WipeCheckingMemory::blocksBackUnwiped() const
{
    const std::lock_guard lock(m_mutex);
    return m_unwiped;
}

std::size_t WipeCheckingMemory::blocksOut() const
{
    const std::lock_guard lock(m_mutex);
    return m_out;
}

void* WipeCheckingMemory::do_allocate(std::size_t bytes, std::size_t alignment)
{
    void* p = std::pmr::new_delete_resource()->allocate(bytes, alignment);
    const std::lock_guard lock(m_mutex);
    // Counted only after the heap has delivered: if allocate throws, m_out stays as it was.
    ++m_out;
    return p;
}

void WipeCheckingMemory::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    const auto* first = static_cast<const unsigned char*>(p);
    // Must run before the block is freed below. A block of zero bytes counts as wiped.
    const bool wiped = std::all_of(first, first + bytes, [](unsigned char c) { return c == 0; });
    {
        const std::lock_guard lock(m_mutex);
        --m_out;
        // m_sizes takes its own storage from the default allocator, so growing it here cannot
        // re-enter this resource and its held mutex.
        m_sizes.push_back(bytes);
        m_unwiped += wiped ? 0 : 1;
    }
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
}

} // namespace qandor::test
