// The fast routines against the one-byte reference: every split of a buffer, every thread count,
// keys whose state sets merge and keys whose never do, runs of one byte, and failures half way.
#include "core/cipher.h"
#include "core/cipher_fast.h"
#include "core/errors.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

constexpr std::size_t kMiB = std::size_t{1} << 20U;

struct NamedKey {
    const char* name;
    Bytes file;
};

std::vector<NamedKey> keys()
{
    return {{"random key", randomKeyFile(51)},
            {"identity key", identityKeyFile()},
            {"Latin-square key", latinSquareKeyFile()}};
}

std::u16string passwordOf(std::size_t units)
{
    std::u16string pw;
    for (std::size_t i = 0; i < units; ++i) {
        pw.push_back(static_cast<char16_t>(0x21 + (i * 7919) % 0x2FFF));
    }
    return pw;
}

const std::size_t kPasswordLengths[] = {0, 1, 2, 20, 255, 256, 257, 300};

enum class Content { Random, OneByte, RandomWithRuns };

// Random bytes, one repeated byte, or random bytes broken by runs of one byte long enough to be
// taken by their period (and some just too short).
Bytes contentOf(Content kind, std::size_t n, std::uint64_t seed)
{
    if (kind == Content::OneByte) {
        return Bytes(n, static_cast<std::uint8_t>(seed));
    }
    Bytes bytes = randomBytes(n, seed);
    if (kind == Content::RandomWithRuns) {
        std::mt19937_64 generator(seed);
        for (std::size_t at = 0; at < n;) {
            const std::size_t run = 300 + generator() % 9000;
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min(run, n - at),
                        static_cast<std::uint8_t>(generator()));
            at += run + generator() % 20000;
        }
    }
    return bytes;
}

const char* nameOf(Content kind)
{
    return kind == Content::Random ? "random" : kind == Content::OneByte ? "one byte" : "runs";
}

// In memory, where segments can be made tiny: lengths around every segment boundary, for each
// way of splitting, also when a stream is cut into buffers at an odd place.
TEST(FastKernels, EqualTheReferenceOnEverySplit)
{
    struct Way {
        unsigned threads;
        unsigned lanes;
        std::size_t minSegment;
        std::size_t mergeBound;
        bool vectors; // the state sets followed with vector permutes, where the CPU has them
    };
    const Way ways[] = {
        {1, 1, 1, 4096, true},     {1, 5, 300, 4096, false},   {2, 3, 700, 64, true},
        {4, 8, 1000, 4096, false}, {4, 5, 2048, 100000, true}, {2, 7, 5000, 4096, true},
    };
    std::uint64_t seed = 1;
    for (const auto& key : keys()) {
        const auto E = keyringOf(key.file, Direction::Encrypt);
        const auto D = keyringOf(key.file, Direction::Decrypt);
        for (const std::size_t units : kPasswordLengths) {
            const std::u16string pw = passwordOf(units);
            const core::MixSchedule mix(pw);
            const core::FastCipher encryptor(E, Direction::Encrypt, mix);
            const core::FastCipher decryptor(D, Direction::Decrypt, mix);
            for (const Way& way : ways) {
                core::Split split;
                split.parts = way.threads;
                split.lanes = way.lanes;
                split.minSegment = way.minSegment;
                split.mergeBound = way.mergeBound;
                split.vectors = way.vectors;
                const std::size_t segments = std::size_t{way.threads} * way.lanes;
                std::vector<std::size_t> lengths = {0, 1, 2};
                for (const std::size_t k :
                     {std::size_t{1}, std::size_t{2}, segments, segments + 1}) {
                    lengths.push_back(k * way.minSegment - 1);
                    lengths.push_back(k * way.minSegment);
                    lengths.push_back(k * way.minSegment + 1);
                }
                for (const Content kind :
                     {Content::Random, Content::OneByte, Content::RandomWithRuns}) {
                    for (const std::size_t n : lengths) {
                        SCOPED_TRACE(std::string(key.name) + ", password of " +
                                     std::to_string(units) + ", " + nameOf(kind) + ", " +
                                     std::to_string(n) + " bytes, " + std::to_string(way.threads) +
                                     " threads, " + std::to_string(way.lanes) +
                                     " lanes, segments from " + std::to_string(way.minSegment));
                        const Bytes plain = contentOf(kind, n, ++seed);
                        const Bytes expected = referenceEncrypt(E, pw, plain);
                        // Two buffers of one stream, cut at an odd place.
                        const std::size_t cut = n / 3;
                        Bytes work = plain;
                        const std::span<std::uint8_t> all(work);
                        core::CipherStats stats;
                        const std::uint8_t carried = core::encryptInMemory(
                            encryptor, 0, 0, all.first(cut), way.threads, split, &stats);
                        core::encryptInMemory(encryptor, cut, carried, all.subspan(cut),
                                              way.threads, split, &stats);
                        ASSERT_EQ(work, expected);
                        // Decryption with and without the CPU's vector instructions.
                        for (const bool vectors : {true, false}) {
                            SCOPED_TRACE(vectors ? "vectors" : "no vectors");
                            work = expected;
                            const std::uint8_t last = core::decryptInMemory(
                                decryptor, 0, 0, all.first(cut), way.threads, vectors);
                            core::decryptInMemory(decryptor, cut, last, all.subspan(cut),
                                                  way.threads, vectors);
                            ASSERT_EQ(work, referenceDecrypt(D, pw, expected));
                            ASSERT_EQ(work, plain); // every key here has true inverse rows
                        }
                    }
                }
            }
        }
    }
}

// What the statistics say matches what the data allows: random data merges, one byte never
// needs the chain for more than its period, and a Latin square never merges.
TEST(FastKernels, RandomDataMergesAndRunsGoByTheirPeriod)
{
    const core::MixSchedule mix(u"twenty characters!!!");
    const Bytes randomKey = randomKeyFile(52);
    const core::FastCipher encryptor(keyringOf(randomKey, Direction::Encrypt), Direction::Encrypt,
                                     mix);
    const core::Split split;
    {
        Bytes data = randomBytes(kMiB, 53);
        core::CipherStats stats;
        core::encryptInMemory(encryptor, 0, 0, data, 2, split, &stats);
        EXPECT_GT(stats.segments.load(), 1U);
        EXPECT_EQ(stats.merged.load(), stats.segments.load());
        EXPECT_EQ(stats.chainBytes.load(), 0U);
    }
    {
        Bytes data(kMiB, 0);
        core::CipherStats stats;
        core::encryptInMemory(encryptor, 0, 0, data, 2, split, &stats);
        EXPECT_EQ(stats.runBytes.load(), kMiB);
    }
    {
        const core::FastCipher latin(keyringOf(latinSquareKeyFile(), Direction::Encrypt),
                                     Direction::Encrypt, mix);
        Bytes data = randomBytes(kMiB, 54);
        core::CipherStats stats;
        core::encryptInMemory(latin, 0, 0, data, 2, split, &stats);
        EXPECT_EQ(stats.merged.load(), 0U);
        EXPECT_EQ(stats.chainBytes.load(), kMiB);
    }
}

class FastRoutines : public ::testing::TestWithParam<unsigned> {
protected:
    Bytes runFile(Direction direction, const Bytes& keyFile, const std::u16string& pw,
                  const Bytes& input)
    {
        core::CipherOptions options;
        options.threads = GetParam();
        return runOnFiles(dir.path(), direction, keyFile, pw, input, options);
    }

    TempDir dir;
};

// The file routines around their buffer boundaries; past 1 MiB every segment boundary of a
// whole buffer is crossed too.
TEST_P(FastRoutines, FilesEqualTheReference)
{
    const std::size_t lengths[] = {0,
                                   1,
                                   2,
                                   8191,
                                   8193,
                                   kMiB - 1,
                                   kMiB,
                                   kMiB + 1,
                                   2 * kMiB - 1,
                                   2 * kMiB + 1,
                                   3 * kMiB + 12345};
    std::uint64_t seed = 1000;
    const auto allKeys = keys();
    for (const auto& key : allKeys) {
        const auto E = keyringOf(key.file, Direction::Encrypt);
        const auto D = keyringOf(key.file, Direction::Decrypt);
        for (const std::size_t units : kPasswordLengths) {
            const std::u16string pw = passwordOf(units);
            for (const Content kind :
                 {Content::Random, Content::OneByte, Content::RandomWithRuns}) {
                for (const std::size_t n : lengths) {
                    // Each password's rule is tried on every split in memory above; here a
                    // few, and the buffer boundaries with and without mixing.
                    const bool wanted = n > 2 * kMiB    ? units == 20
                                        : n >= kMiB - 1 ? units == 0 || units == 20
                                                        : units == 0 || units == 2 || units == 257;
                    if (!wanted ||
                        (n >= kMiB - 1 && &key != &allKeys[0] && kind != Content::Random)) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(key.name) + ", password of " + std::to_string(units) +
                                 ", " + nameOf(kind) + ", " + std::to_string(n) + " bytes");
                    const Bytes plain = contentOf(kind, n, ++seed);
                    const Bytes cipher = runFile(Direction::Encrypt, key.file, pw, plain);
                    ASSERT_EQ(cipher, referenceEncrypt(E, pw, plain));
                    ASSERT_EQ(runFile(Direction::Decrypt, key.file, pw, cipher),
                              referenceDecrypt(D, pw, cipher));
                }
            }
        }
    }
}

// A write that fails half way, with every thread busy: the old destination stays, no temporary
// file is left, and every handle the routine opened is closed.
TEST_P(FastRoutines, AWriteFailingHalfWayLeavesNothingOpen)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: RLIMIT_FSIZE and SIGXFSZ in a forked child";
#else
    const Bytes key = randomKeyFile(55);
    writeFile(dir / "source", randomBytes(6 * kMiB, 56));
    writeFile(dir / "out", {7, 7, 7});
    const unsigned threads = GetParam();
    const int status = runInChild(
        [&] {
            const auto handles = [] {
                return std::distance(fs::directory_iterator("/proc/self/fd"),
                                     fs::directory_iterator());
            };
            const auto before = handles();
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{5U << 19U, 5U << 19U}; // 2.5 MiB
            ::setrlimit(RLIMIT_FSIZE, &limit);
            core::packet request;
            request.sf = dir / "source";
            request.df = dir / "out";
            request.key = keyringOf(key, Direction::Encrypt);
            core::CipherOptions options;
            options.threads = threads;
            const int code = ioCodeOf([&] { core::mode0_e(request, options); });
            return handles() == before ? code : 200;
        },
        false);
    EXPECT_EQ(status, 101);
    EXPECT_EQ(readFile(dir / "out"), (Bytes{7, 7, 7}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "source"}));
#endif
}

// Errors raised on the reader thread and in the progress callback reach the caller as they are.
TEST_P(FastRoutines, ErrorsOfEveryStageReachTheCaller)
{
    const Bytes key = randomKeyFile(57);
    core::packet request;
    request.key = keyringOf(key, Direction::Decrypt);
    request.df = dir / "out";
    core::CipherOptions options;
    options.threads = GetParam();
    // Opens like a file, but reading its first page fails with EIO (POSIX by nature: /proc).
    if (!kWindows) {
        request.sf = "/proc/self/mem";
        try {
            core::mode0_d(request, options);
            ADD_FAILURE() << "no error";
        } catch (const core::EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), EIO);
            EXPECT_STREQ(error.what(), "I/O error 5");
        }
        EXPECT_TRUE(dir.entries().empty());
    }

    writeFile(dir / "source", randomBytes(5 * kMiB, 58));
    request.sf = dir / "source";
    options.progress = [](std::uint64_t done, std::uint64_t) {
        if (done >= 2 * kMiB) {
            throw std::runtime_error("the caller gave up");
        }
    };
    EXPECT_THROW(core::mode0_d(request, options), std::runtime_error);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"source"}));
}

INSTANTIATE_TEST_SUITE_P(Threads, FastRoutines, ::testing::Values(1U, 2U, 4U),
                         [](const auto& threads) {
                             return std::to_string(threads.param) + "threads";
                         });

} // namespace
} // namespace qandor::test
