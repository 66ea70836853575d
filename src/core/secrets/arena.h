// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where secrets live: the keyring, the password, the key file's bytes and every
// table made from them. A memory resource with pages of its own, each block between pages nothing
// may touch, locked in memory where the system allows, kept out of core dumps, and wiped before
// its pages are unlocked and given back.
#pragma once

#include "core/secrets/wipe.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace qandor::core {

class SecretArena final : public std::pmr::memory_resource {
public:
    // `capacity`: the address space it reserves at once (nothing of it is memory until a block is
    // taken); a block that does not fit raises std::bad_alloc.
    explicit SecretArena(std::size_t capacity);
    // Blocks still out are wiped before the pages go.
    ~SecretArena() override;
    SecretArena(const SecretArena&) = delete;
    SecretArena& operator=(const SecretArena&) = delete;
    SecretArena(SecretArena&&) = delete;
    SecretArena& operator=(SecretArena&&) = delete;

    // Whether `p` lies in a block this arena has handed out and not taken back.
    bool contains(const void* p) const noexcept;
    std::size_t blocksOut() const noexcept;
    // The memory the blocks out take, in whole pages (what a lock counts against RLIMIT_MEMLOCK).
    std::size_t bytesOut() const noexcept;
    // True once the system refused to lock a block: the secrets are still guarded, wiped and out
    // of core dumps, but may reach swap. Tests say so once in their log; the user is not told.
    bool lockRefused() const noexcept { return m_lockRefused.load(); }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }
    std::size_t pagesFor(std::size_t bytes) const noexcept;

    std::size_t m_page;
    std::size_t m_pages; // of the reservation, guards included
    std::byte* m_base;
    mutable std::mutex m_mutex;
    std::map<std::size_t, std::size_t> m_used; // first page of each block out -> its pages
    std::atomic<bool> m_lockRefused{false};
};

// The process's arena, made on first use and never destroyed (a secret freed by a static's
// destructor at exit still finds it). Its budget: a command holds a keyring (64 KiB), the cipher's
// table (64 KiB) and mixing stream (about 4 KiB), the key file's bytes while they are read
// (128 KiB) and the password, about 280 KiB locked, inside Debian's default lock limit of 8 MiB;
// the reservation leaves room for the password file reader's most (1 MiB) and for tests.
SecretArena& secretArena();

// An allocator that takes its blocks from an arena and from nowhere else: a type that holds a
// secret names it, so a secret cannot be placed elsewhere by mistake. The arena wipes each block
// as it comes back.
template <typename T> class SecretAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    SecretAllocator() noexcept : m_arena(&secretArena()) {}
    explicit SecretAllocator(SecretArena& arena) noexcept : m_arena(&arena) {}
    template <typename U>
    SecretAllocator(const SecretAllocator<U>& other) noexcept // implicit, as allocators convert
        : m_arena(&other.arena())
    {}

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(m_arena->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        m_arena->deallocate(p, n * sizeof(T), alignof(T));
    }

    SecretArena& arena() const noexcept { return *m_arena; }

    template <typename U> bool operator==(const SecretAllocator<U>& other) const noexcept
    {
        return m_arena == &other.arena();
    }

private:
    SecretArena* m_arena;
};

template <typename T> using SecretVector = std::vector<T, SecretAllocator<T>>;
using SecretByteVector = SecretVector<std::uint8_t>;

// One object of a secret-holding type, made in an arena and held by a pointer: a move hands the
// pointer over and never copies the object.
template <typename T> class SecretBox final {
public:
    template <typename... Args>
    explicit SecretBox(SecretArena& arena, Args&&... args) : m_arena(&arena)
    {
        void* at = arena.allocate(sizeof(T), alignof(T));
        try {
            m_object = ::new (at) T(std::forward<Args>(args)...);
        } catch (...) {
            arena.deallocate(at, sizeof(T), alignof(T));
            throw;
        }
    }
    SecretBox(SecretBox&& other) noexcept
        : m_arena(other.m_arena), m_object(std::exchange(other.m_object, nullptr))
    {}
    SecretBox& operator=(SecretBox&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_arena = other.m_arena;
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;
    ~SecretBox() { reset(); }

    // Null only after a move or reset().
    explicit operator bool() const noexcept { return m_object != nullptr; }
    T& operator*() const noexcept { return *m_object; }
    T* operator->() const noexcept { return m_object; }
    T* get() const noexcept { return m_object; }
    // Destroys the object; the arena wipes its bytes as they come back.
    void reset() noexcept
    {
        if (m_object != nullptr) {
            std::destroy_at(m_object);
            m_arena->deallocate(std::exchange(m_object, nullptr), sizeof(T), alignof(T));
        }
    }

private:
    SecretArena* m_arena;
    T* m_object = nullptr;
};

} // namespace qandor::core
