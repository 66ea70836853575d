// SPDX-License-Identifier: GPL-3.0-or-later
// The secrets' arena: blocks between guard pages, kept out of core dumps, locked, given back as
// zeros; and every secret the program holds lies in it.
#include "core/cipher/cipher.h"
#include "core/cipher/cipher_fast.h"
#include "core/files/files.h"
#include "core/keys/packet.h"
#include "core/keys/password.h"
#include "core/secrets/arena.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace qandor::test {
namespace {

using core::Direction;

constexpr std::size_t kArena = std::size_t{1} << 20U;

// Blocks of every awkward size: each lies whole in the arena, its neighbours are a guard page
// away, and what comes after its last page is not handed out.
TEST(SecretArena, BlocksLieWholeInItWithAGuardPageBetween)
{
    core::SecretArena arena(kArena);
    const std::size_t page = core::pageSize();
    for (const std::size_t size : {std::size_t{1}, page - 1, page, page + 1, std::size_t{70000}}) {
        SCOPED_TRACE(size);
        auto* first = static_cast<std::uint8_t*>(arena.allocate(size, 16));
        auto* second = static_cast<std::uint8_t*>(arena.allocate(size, 16));
        std::memset(first, 0xA5, size);
        std::memset(second, 0x5A, size);
        const std::size_t pages = (size + page - 1) / page;
        for (const std::uint8_t* block : {first, second}) {
            EXPECT_TRUE(arena.contains(block));
            EXPECT_TRUE(arena.contains(block + size - 1));
            EXPECT_FALSE(arena.contains(block + pages * page)); // the guard
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % page, 0U);
        }
        EXPECT_GE(std::max(first, second) - std::min(first, second),
                  static_cast<std::ptrdiff_t>((pages + 1) * page));
        EXPECT_EQ(arena.bytesOut(), 2 * pages * page);
        arena.deallocate(first, size, 16);
        arena.deallocate(second, size, 16);
        EXPECT_FALSE(arena.contains(first));
        EXPECT_EQ(arena.blocksOut(), 0U);
    }
    int onTheStack = 0;
    EXPECT_FALSE(arena.contains(&onTheStack));
    EXPECT_FALSE(core::secretArena().contains(&onTheStack));
}

// A block given back and taken again (first fit: the same pages) holds nothing of before.
TEST(SecretArena, ABlockTakenAgainHoldsNothingOfBefore)
{
    core::SecretArena arena(kArena);
    const std::size_t size = 3 * core::pageSize() + 10;
    auto* block = static_cast<std::uint8_t*>(arena.allocate(size, 1));
    std::memset(block, 0xC3, size);
    arena.deallocate(block, size, 1);
    auto* again = static_cast<std::uint8_t*>(arena.allocate(size, 1));
    ASSERT_EQ(again, block);
    EXPECT_TRUE(std::all_of(again, again + size, [](std::uint8_t b) { return b == 0; }));
    arena.deallocate(again, size, 1);
}

// Full is full: the block that does not fit is refused, and the arena goes on serving.
TEST(SecretArena, ABlockThatDoesNotFitIsRefused)
{
    core::SecretArena arena(kArena);
    EXPECT_THROW(static_cast<void>(arena.allocate(2 * kArena, 1)), std::bad_alloc);
    void* block = arena.allocate(kArena / 2, 1);
    EXPECT_THROW(static_cast<void>(arena.allocate(kArena / 2, 1)), std::bad_alloc);
    arena.deallocate(block, kArena / 2, 1);
    EXPECT_NO_THROW(arena.deallocate(arena.allocate(kArena / 2, 1), kArena / 2, 1));
}

#ifndef _WIN32
// A write one byte past a block faults on the guard page instead of reaching another secret.
TEST(SecretArenaDeathTest, AWritePastABlockFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    core::SecretArena arena(kArena);
    auto* block = static_cast<volatile std::uint8_t*>(arena.allocate(core::pageSize(), 1));
    EXPECT_DEATH(block[core::pageSize()] = 1, "");
}
#endif

#ifdef __linux__
// The flags the kernel shows for the mapping under `p` (smaps' VmFlags), and its locked size.
struct Mapping {
    std::vector<std::string> flags;
    std::size_t lockedKiB = 0;
};
Mapping mappingOf(const void* p)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    Mapping found;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long lo = 0;
        unsigned long hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find(':') > line.find(' ') && head >> std::hex >> lo >> dash >> hi &&
            dash == '-') {
            inside = lo <= address && address < hi;
        } else if (inside && line.rfind("Locked:", 0) == 0) {
            found.lockedKiB = std::stoul(line.substr(7));
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream words(line.substr(8));
            for (std::string flag; words >> flag;) {
                found.flags.push_back(flag);
            }
        }
    }
    return found;
}

// AddressSanitizer replaces mlock by one that succeeds and locks nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMlockIsIntercepted = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMlockIsIntercepted = true;
#else
constexpr bool kMlockIsIntercepted = false;
#endif
#else
constexpr bool kMlockIsIntercepted = false;
#endif

// Out of every core dump (the kernel's and gcore's), and out of swap unless the system refused.
TEST(SecretArena, BlocksAreLeftOutOfCoreDumpsAndLocked)
{
    core::SecretArena arena(kArena);
    void* block = arena.allocate(10000, 1);
    const Mapping mapping = mappingOf(block);
    EXPECT_NE(std::find(mapping.flags.begin(), mapping.flags.end(), "dd"), mapping.flags.end());
    if (arena.lockRefused()) {
        std::cout << "note: the system refused to lock the arena's pages (RLIMIT_MEMLOCK)\n";
    } else if (kMlockIsIntercepted) {
        std::cout << "note: AddressSanitizer's mlock locks nothing; the lock is not looked at\n";
    } else {
        EXPECT_NE(std::find(mapping.flags.begin(), mapping.flags.end(), "lo"), mapping.flags.end());
        EXPECT_GE(mapping.lockedKiB, 12U);
    }
    arena.deallocate(block, 10000, 1);
}
#endif

// Every holder of a secret puts its bytes in the process's arena, whoever makes it: the password
// readers, the request record's keyring, the cipher's tables and mixing stream.
TEST(SecretArena, EverySecretLiesInTheArena)
{
    const core::SecretArena& arena = core::secretArena();
    const TempDir dir;
    const auto inArena = [&](const void* p) { return arena.contains(p); };

    writeFile(dir / "utf8", {'h', 'u', 'n', 't', 'e', 'r', '2', '\n'});
    writeFile(dir / "utf16", {0xFF, 0xFE, 'p', 0, 'w', 0});
    for (const char* name : {"utf8", "utf16"}) {
        SCOPED_TRACE(name);
        const core::Password pw = core::readPassword(dir / name);
        ASSERT_FALSE(pw.empty());
        EXPECT_TRUE(inArena(pw.units().data()));
        const core::SecretBytes content = core::readPasswordFile(dir / name);
        EXPECT_TRUE(inArena(content.bytes().data()));
    }
    const std::string typed = "p\u00E4ssw\u00F6rd";
    const auto fromUtf8 = core::Password::fromUtf8(
        {reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()});
    ASSERT_TRUE(fromUtf8.has_value());
    EXPECT_TRUE(inArena(fromUtf8->units().data()));

    core::packet sendme;
    sendme.key = keyringOf(randomKeyFile(3), Direction::Encrypt);
    sendme.pw = u"hunter2";
    EXPECT_TRUE(inArena(sendme.key.data()));
    EXPECT_TRUE(inArena(sendme.pw.units().data()));
    core::packet moved(std::move(sendme));
    EXPECT_TRUE(inArena(moved.key.data()));

    const core::MixSchedule mix(moved.pw);
    for (const Direction direction : {Direction::Encrypt, Direction::Decrypt}) {
        const core::FastCipher cipher(moved.key, direction, mix);
        EXPECT_TRUE(inArena(cipher.table()));
        EXPECT_TRUE(inArena(cipher.table() + core::kKeyringSize - 1));
        EXPECT_TRUE(inArena(cipher.mixFrom(0)));
        EXPECT_TRUE(inArena(cipher.mixFrom(0) + 255 + core::FastCipher::kStreamChunk));
    }
}

} // namespace
} // namespace qandor::test
