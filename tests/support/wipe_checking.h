// SPDX-License-Identifier: GPL-3.0-or-later
// A memory resource for tests of wiping: it sees every block as it comes back.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <vector>

namespace qandor::test {

// The system heap, but each block is looked at as it comes back, while it is still allocated (so
// reading it is well defined): it must hold nothing but zeros.
class WipeCheckingMemory final : public std::pmr::memory_resource {
public:
    std::size_t blocksOfSize(std::size_t bytes) const;
    std::size_t largestBlock() const;
    std::size_t blocksBack() const;
    std::size_t blocksBackUnwiped() const;
    std::size_t blocksOut() const;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    mutable std::mutex m_mutex;
    std::vector<std::size_t> m_sizes; // of the blocks that came back
    std::size_t m_unwiped = 0;
    std::size_t m_out = 0;
};

} // namespace qandor::test
