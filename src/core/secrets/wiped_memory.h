// SPDX-License-Identifier: GPL-3.0-or-later
// Heap memory that is wiped before it goes back: an allocator for the containers that hold
// plaintext or ciphertext, so no copy is freed unwiped (a vector's old block included when it
// grows). Key rows and passwords live in the secrets' arena (arena.h) instead.
#pragma once

#include "core/secrets/wipe.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <type_traits>
#include <vector>

namespace qandor::core {

// Takes its blocks from `upstream` (the system heap by default) and wipes each one before giving
// it back. Tests pass an upstream that looks at the blocks as they come back.
template <typename T> class WipingAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    WipingAllocator() noexcept = default;
    explicit WipingAllocator(std::pmr::memory_resource* upstream) noexcept : m_upstream(upstream) {}
    template <typename U>
    WipingAllocator(const WipingAllocator<U>& other) noexcept // implicit, as allocators convert
        : m_upstream(other.upstream())
    {}

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(m_upstream->allocate(n * sizeof(T), alignof(T)));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        // The objects are gone; their storage is still ours until handed back.
        secureWipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(p), n * sizeof(T)));
        m_upstream->deallocate(p, n * sizeof(T), alignof(T));
    }

    std::pmr::memory_resource* upstream() const noexcept { return m_upstream; }

    template <typename U> bool operator==(const WipingAllocator<U>& other) const noexcept
    {
        return m_upstream == other.upstream();
    }

private:
    std::pmr::memory_resource* m_upstream = std::pmr::new_delete_resource();
};

template <typename T> using WipedVector = std::vector<T, WipingAllocator<T>>;
using WipedBytes = WipedVector<std::uint8_t>;

} // namespace qandor::core
