// SPDX-License-Identifier: GPL-3.0-or-later
// The cipher's output, byte for byte: known answers, the reference loop, and its odd rules.
#include "core/cipher/stream.h"
#include "core/errors/errors.h"
#include "core/text/text.h"
#include "support/test_support.h"
#include "support/wipe_checking.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <type_traits>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

// Runs a routine on files, the way a command does, and returns the destination's bytes.
class CipherFiles : public ::testing::Test {
protected:
    Bytes runFile(Direction direction, const Bytes& keyFile, std::u16string_view pw,
                  const Bytes& input, const core::CipherOptions& options = {})
    {
        return runOnFiles(dir.path(), direction, keyFile, pw, input, options);
    }

    TempDir dir;
};

TEST_F(CipherFiles, KnownAnswersFromAnIndependentImplementation)
{
    const Bytes key = readFile(fs::path(QANDOR_TEST_DATA) / "key.bin");
    ASSERT_GT(key.size(), core::kKeyFileSize); // the trailing bytes must not matter
    const auto cases = knownAnswers();
    ASSERT_EQ(cases.size(), 11U);
    for (const auto& c : cases) {
        SCOPED_TRACE("password of " + std::to_string(c.units) + " units, " +
                     std::to_string(c.plain.size()) + " bytes");
        ASSERT_EQ(c.password.size(), c.units);
        EXPECT_EQ(runFile(Direction::Encrypt, key, c.password, c.plain), c.cipher);
        EXPECT_EQ(runFile(Direction::Decrypt, key, c.password, c.cipher), c.plain);
    }
}

// Passwords whose length, taken modulo 256, hits every rule of the mixing byte.
std::vector<std::u16string> passwordTable()
{
    std::vector<std::u16string> table = {
        u"",
        u"a",
        u"ab",
        u"   ",                      // spaces only
        u"p\u00e4ssw\u00f6rd\u20ac", // low bytes of non-ASCII units
        u"\U0001F511 key",           // a character outside the BMP counts as two units
    };
    for (const std::size_t n : {255U, 256U, 257U, 300U}) {
        std::u16string pw;
        for (std::size_t i = 0; i < n; ++i) {
            pw.push_back(static_cast<char16_t>(0x20 + (i * 7919) % 0x3000));
        }
        table.push_back(pw);
    }
    return table;
}

TEST_F(CipherFiles, RoutinesEqualTheOneByteReference)
{
    const Bytes key = randomKeyFile(1);
    const auto E = keyringOf(key, Direction::Encrypt);
    const auto D = keyringOf(key, Direction::Decrypt);
    std::uint64_t seed = 100;
    for (const auto& pw : passwordTable()) {
        for (const std::size_t length :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{257}, kMiB - 1, kMiB,
              kMiB + 1, 3 * kMiB + 12345}) {
            SCOPED_TRACE("password of " + std::to_string(pw.size()) + " units, " +
                         std::to_string(length) + " bytes");
            const Bytes plain = randomBytes(length, ++seed);
            const Bytes cipher = runFile(Direction::Encrypt, key, pw, plain);
            ASSERT_EQ(cipher, referenceEncrypt(E, pw, plain));
            const Bytes back = runFile(Direction::Decrypt, key, pw, cipher);
            ASSERT_EQ(back, referenceDecrypt(D, pw, cipher));
            ASSERT_EQ(back, plain);
        }
    }
}

TEST_F(CipherFiles, PasswordLengthCountsModulo256AndItsLastUnitNeverMixes)
{
    const Bytes key = randomKeyFile(2);
    const Bytes plain = randomBytes(5000, 3);
    const auto encrypt = [&](const std::u16string& pw) {
        return runFile(Direction::Encrypt, key, pw, plain);
    };
    const Bytes none = encrypt(u"");
    EXPECT_EQ(encrypt(u"x"), none);                      // L = 1: only position 0 of each period
    EXPECT_EQ(encrypt(std::u16string(256, u'q')), none); // L = 0
    EXPECT_EQ(encrypt(std::u16string(257, u'q')), none); // L = 1
    EXPECT_NE(encrypt(u"qq"), none);
    // Only L and the low bytes of the first L - 1 units matter.
    EXPECT_EQ(encrypt(u"secret"), encrypt(u"secreX"));
    EXPECT_EQ(encrypt(u"\u0161ecret"), encrypt(u"aecret")); // U+0161 has the low byte 0x61
    std::u16string long300(300, u'k');
    std::u16string other300 = long300;
    other300[43] = u'z'; // unit 44 is the last of L = 44: unused
    EXPECT_EQ(encrypt(long300), encrypt(other300));
    other300[42] = u'z';
    EXPECT_NE(encrypt(long300), encrypt(other300));
}

TEST_F(CipherFiles, IdentityKeyShowsTheMixingPattern)
{
    const Bytes key = identityKeyFile();
    const Bytes plain = randomBytes(1001, 4);
    EXPECT_EQ(runFile(Direction::Encrypt, key, u"", plain), plain);
    // With L = 2 every second byte, from the second on, is XORed with the first unit's low byte.
    const Bytes mixed = runFile(Direction::Encrypt, key, u"\u0141z", plain);
    for (std::size_t p = 0; p < plain.size(); ++p) {
        ASSERT_EQ(mixed[p], p % 2 == 1 ? plain[p] ^ 0x41 : plain[p]) << "at " << p;
    }
}

TEST_F(CipherFiles, KeyBytesPastBothKeyringsNeverMatter)
{
    const Bytes key = randomKeyFile(5);
    Bytes longer = key;
    const Bytes tail = randomBytes(777, 6);
    longer.insert(longer.end(), tail.begin(), tail.end());
    const Bytes plain = randomBytes(3000, 7);
    core::packet request;
    request.sf = dir / "source";
    request.df = dir / "destination";
    writeFile(request.sf, plain);
    writeFile(dir / "short.key", key);
    writeFile(dir / "long.key", longer);
    for (const auto direction : {Direction::Encrypt, Direction::Decrypt}) {
        core::Keyring a{};
        core::Keyring b{};
        core::loadKeyring(dir / "short.key", direction, a);
        core::loadKeyring(dir / "long.key", direction, b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, keyringOf(key, direction));
    }
}

TEST_F(CipherFiles, OneChangedCiphertextByteGarblesTwoBytesOnly)
{
    const Bytes key = randomKeyFile(8);
    const Bytes plain = randomBytes(4096, 9);
    Bytes cipher = runFile(Direction::Encrypt, key, u"pw", plain);
    cipher[1000] ^= 0x5A;
    const Bytes back = runFile(Direction::Decrypt, key, u"pw", cipher);
    for (std::size_t p = 0; p < plain.size(); ++p) {
        if (p == 1000) {
            EXPECT_NE(back[p], plain[p]);
        } else if (p != 1001) {
            ASSERT_EQ(back[p], plain[p]) << "at " << p;
        }
    }
}

TEST_F(CipherFiles, ProgressReachesTheTotalAndStopCancelsWithoutAFile)
{
    const Bytes key = randomKeyFile(10);
    const Bytes plain = randomBytes(3 * (std::size_t{1} << 20U) + 5, 11);
    std::uint64_t last = 0;
    core::CipherOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, plain.size());
        EXPECT_GT(done, last);
        last = done;
    };
    runFile(Direction::Encrypt, key, u"", plain, options);
    EXPECT_EQ(last, plain.size());

    writeFile(dir / "destination", {1, 2, 3});
    std::atomic<bool> stop{false};
    options.progress = [&](std::uint64_t, std::uint64_t) { stop = true; };
    options.stop = &stop;
    EXPECT_THROW(runFile(Direction::Encrypt, key, u"", plain, options), core::ECancelled);
    EXPECT_EQ(readFile(dir / "destination"), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"destination", "source"}));
}

// A packet's secrets are never copied: a move hands their blocks in the arena over and leaves
// zeros where they were, however short the password (a std::u16string would keep one of up to 7
// units inside itself and copy it on a move).
TEST(Packet, AMoveTakesTheSecretsAndWipesWhereTheyWere)
{
    static_assert(!std::is_copy_constructible_v<core::packet>);
    static_assert(!std::is_copy_assignable_v<core::packet>);
    const core::Keyring key = keyringOf(randomKeyFile(12), Direction::Encrypt);
    for (const std::u16string& pw : {std::u16string(u"pw"), std::u16string(300, u'k')}) {
        core::SecretArena memory(std::size_t{1} << 20U);
        {
            core::packet first(memory);
            first.pw = core::Password(pw, memory);
            first.key = key;
            const char16_t* units = first.pw.units().data();
            const std::uint8_t* rows = first.key.data();
            core::packet second(std::move(first));
            core::packet third(memory);
            third.pw = core::Password(u"old", memory);
            third = std::move(second);
            EXPECT_EQ(third.pw, pw);
            // The block itself moved on: no copy of the units was made anywhere.
            EXPECT_EQ(third.pw.units().data(), units);
            EXPECT_EQ(third.key, key);
            EXPECT_EQ(static_cast<const core::packet&>(third).key.data(), rows);
            EXPECT_TRUE(memory.contains(rows));
            // What a move leaves behind is the point here.
            for (const core::packet* left : {&first, &second}) { // NOLINT(bugprone-use-after-move)
                EXPECT_TRUE(left->pw.empty());
                EXPECT_EQ(left->key, core::Keyring{});
            }
        }
        // "old", the password and the keyrings all went back to the arena, which wipes them.
        EXPECT_EQ(memory.blocksOut(), 0U);
    }
}

} // namespace
} // namespace qandor::test
