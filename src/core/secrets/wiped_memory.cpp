// SPDX-License-Identifier: GPL-3.0-or-later
// Locked pages for secrets: the memory resource behind passwords.
#include "core/secrets/wiped_memory.h"

#include <new>

namespace qandor::core {

namespace {

// Each block has whole pages to itself because locks do not nest: unlocking one block must not
// unlock a neighbour's secret.
class LockedMemory final : public std::pmr::memory_resource {
private:
    // With 4096-byte pages, 5000 bytes become 8192; 0 stays 0, which lockPages skips.
    static std::size_t wholePages(std::size_t bytes) noexcept
    {
        const std::size_t page = pageSize();
        return (bytes + page - 1) / page * page;
    }

    void* do_allocate(std::size_t bytes, std::size_t /*alignment: a page satisfies any*/) override
    {
        const std::size_t size = wholePages(bytes);
        void* block = ::operator new (size, std::align_val_t{pageSize()});
        lockPages({static_cast<const std::byte*>(block), size});
        return block;
    }

    // Wipes nothing itself: WipingAllocator does that before handing a block back, while its pages
    // are still locked.
    void do_deallocate(void* block, std::size_t bytes, std::size_t /*alignment*/) override
    {
        const std::size_t size = wholePages(bytes);
        // Must precede the delete, after which the heap may give these pages to another object.
        unlockPages({static_cast<const std::byte*>(block), size});
        ::operator delete (block, std::align_val_t{pageSize()});
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }
};

} // namespace

std::pmr::memory_resource* lockedMemory() noexcept
{
    // One shared instance, since do_is_equal compares addresses.
    static LockedMemory resource;
    return &resource;
}

} // namespace qandor::core
