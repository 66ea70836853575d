// SPDX-License-Identifier: GPL-3.0-or-later
// The fast routines against the one-byte reference, all through the scheduler the program uses:
// every split of a buffer, every thread count, buffers from one byte to 1 MiB, keys whose state
// sets merge and keys whose never do, runs of one byte, sources that change while they are read,
// failures half way, and the wiping of every buffer.
#include "core/cipher/cipher.h"
#include "core/cipher/cipher_fast.h"
#include "core/cipher/stream.h"
#include "core/errors/errors.h"
#include "support/test_support.h"
#include "support/wipe_checking.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory_resource>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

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

// A routine through the scheduler from memory to memory: the code users run, with buffers, threads
// and splits chosen by the test.
Bytes runInMemory(const core::FastCipher& cipher, const Bytes& input, unsigned threads,
                  const core::Tuning& tuning, core::CipherStats* stats = nullptr)
{
    core::CipherOptions options;
    options.threads = threads;
    options.stats = stats;
    Bytes output(input.size());
    core::runInMemory(cipher, input, output, options, tuning);
    return output;
}

// One key of keys() per instance, so that the cases spread over several ctest runs.
class SchedulerSplits : public ::testing::TestWithParam<std::size_t> {};

// Lengths around every segment boundary, for each way of splitting and of cutting into buffers:
// one buffer, buffers cut at an odd place, and buffers so small that many pass through the workers
// at once, each taken by another thread.
TEST_P(SchedulerSplits, EqualTheReference)
{
    constexpr std::size_t kOneBuffer = 0; // a buffer that holds the whole source
    constexpr std::size_t kThirds = 1;    // buffers of a third of the source and one byte
    struct Way {
        unsigned threads;
        unsigned lanes;
        std::size_t minSegment;
        std::size_t mergeBound;
        bool vectors; // the CPU's vector instructions, where it has them
        std::size_t buffer;
        std::size_t minSlot = 0; // 0: stretches stay whole; else laid out in slots from there
    };
    const Way ways[] = {
        {1, 1, 1, 4096, true, kThirds},
        {1, 5, 300, 4096, false, kThirds},
        {2, 3, 700, 64, true, kThirds},
        {4, 8, 1000, 4096, false, kThirds},
        {4, 5, 2048, 100000, true, kThirds},
        {2, 7, 5000, 4096, true, kOneBuffer},
        {4, 2, 1, 4096, true, 2},
        {3, 2, 16, 4096, false, 7},
        {2, 3, 700, 64, true, 333},
        {3, 4, 300, 4096, true, 4099},
        {2, 7, 300, 4096, true, kThirds, 40},
        {3, 3, 16, 64, false, 4099, 100},
        {1, 4, 1000, 4096, true, kOneBuffer, 1},
    };
    const NamedKey key = keys()[GetParam()];
    const auto E = keyringOf(key.file, Direction::Encrypt);
    const auto D = keyringOf(key.file, Direction::Decrypt);
    std::uint64_t seed = 1;
    for (const std::size_t units : kPasswordLengths) {
        const std::u16string pw = passwordOf(units);
        const core::MixSchedule mix(pw);
        const core::FastCipher encryptor(E, Direction::Encrypt, mix);
        const core::FastCipher decryptor(D, Direction::Decrypt, mix);
        for (const Way& way : ways) {
            core::Tuning tuning;
            tuning.split.lanes = way.lanes;
            tuning.split.minSegment = way.minSegment;
            tuning.split.mergeBound = way.mergeBound;
            tuning.split.vectors = way.vectors;
            tuning.split.minSlot = way.minSlot;
            const std::size_t segments = std::size_t{way.threads} * way.lanes;
            std::vector<std::size_t> lengths = {0, 1, 2};
            for (const std::size_t k : {std::size_t{1}, std::size_t{2}, segments, segments + 1}) {
                lengths.push_back(k * way.minSegment - 1);
                lengths.push_back(k * way.minSegment);
                lengths.push_back(k * way.minSegment + 1);
            }
            for (const Content kind :
                 {Content::Random, Content::OneByte, Content::RandomWithRuns}) {
                for (const std::size_t n : lengths) {
                    tuning.bufferSize = way.buffer == kOneBuffer ? n
                                        : way.buffer == kThirds  ? n / 3 + 1
                                                                 : way.buffer;
                    SCOPED_TRACE(std::string(key.name) + ", password of " + std::to_string(units) +
                                 ", " + nameOf(kind) + ", " + std::to_string(n) +
                                 " bytes in buffers of " + std::to_string(tuning.bufferSize) +
                                 ", " + std::to_string(way.threads) + " threads, " +
                                 std::to_string(way.lanes) + " lanes, segments from " +
                                 std::to_string(way.minSegment) +
                                 (way.vectors ? ", vectors" : ", no vectors") + ", slots from " +
                                 std::to_string(way.minSlot));
                    const Bytes plain = contentOf(kind, n, ++seed);
                    const Bytes expected = referenceEncrypt(E, pw, plain);
                    ASSERT_EQ(runInMemory(encryptor, plain, way.threads, tuning), expected);
                    const Bytes back = runInMemory(decryptor, expected, way.threads, tuning);
                    ASSERT_EQ(back, referenceDecrypt(D, pw, expected));
                    ASSERT_EQ(back, plain); // every key here has true inverse rows
                }
            }
        }
    }
}

std::string keyName(const ::testing::TestParamInfo<std::size_t>& key)
{
    const std::string names[] = {"RandomKey", "IdentityKey", "LatinSquareKey"};
    return names[key.param];
}

INSTANTIATE_TEST_SUITE_P(Keys, SchedulerSplits, ::testing::Values(0U, 1U, 2U), keyName);

// Stretches long enough for their ten slots to merge, so that the slots' lanes run together (the
// splits above are mostly too short for that): at a buffer's full size, at an odd size whose last
// slot is longer than the others, and cut where the last slot would not fit its stride, for
// passwords whose periods do and do not divide the slots' lengths.
TEST(Scheduler, SlotsEqualTheReference)
{
    const Bytes keyFile = randomKeyFile(61);
    const auto E = keyringOf(keyFile, Direction::Encrypt);
    struct Case {
        std::size_t size;
        std::size_t bufferSize;
    };
    const Case cases[] = {
        {core::kBufferSize, core::kBufferSize},
        {3 * core::kBufferSize + 12345, core::kBufferSize},
        {10 * 20011 + 9, 10 * 20011 + 9},
        {core::EncryptJob::kSlotStride * 10 + 1, core::EncryptJob::kSlotStride * 10 + 1},
    };
    std::uint64_t seed = 70;
    for (const std::size_t units :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{255}}) {
        const std::u16string pw = passwordOf(units);
        const core::MixSchedule mix(pw);
        const core::FastCipher encryptor(E, Direction::Encrypt, mix);
        for (const Case& c : cases) {
            SCOPED_TRACE("password of " + std::to_string(units) + ", " + std::to_string(c.size) +
                         " bytes in buffers of " + std::to_string(c.bufferSize));
            core::Tuning tuning;
            tuning.bufferSize = c.bufferSize;
            const Bytes plain = randomBytes(c.size, ++seed);
            core::CipherStats stats;
            EXPECT_EQ(runInMemory(encryptor, plain, 2, tuning, &stats),
                      referenceEncrypt(E, pw, plain));
            EXPECT_EQ(stats.merged.load(), stats.segments.load());
        }
    }
}

// What the statistics say matches what the data allows: random data merges, one byte never
// needs the chain for more than its period, and a Latin square never merges.
TEST(Scheduler, RandomDataMergesAndRunsGoByTheirPeriod)
{
    const core::MixSchedule mix(u"twenty characters!!!");
    const Bytes randomKey = randomKeyFile(52);
    const core::FastCipher encryptor(keyringOf(randomKey, Direction::Encrypt), Direction::Encrypt,
                                     mix);
    const core::Tuning tuning;
    {
        core::CipherStats stats;
        runInMemory(encryptor, randomBytes(kMiB, 53), 2, tuning, &stats);
        EXPECT_GT(stats.segments.load(), 1U);
        EXPECT_EQ(stats.merged.load(), stats.segments.load());
        EXPECT_EQ(stats.chainBytes.load(), 0U);
    }
    {
        core::CipherStats stats;
        runInMemory(encryptor, Bytes(kMiB, 0), 2, tuning, &stats);
        EXPECT_EQ(stats.runBytes.load(), kMiB);
    }
    {
        const core::FastCipher latin(keyringOf(latinSquareKeyFile(), Direction::Encrypt),
                                     Direction::Encrypt, mix);
        core::CipherStats stats;
        runInMemory(latin, randomBytes(kMiB, 54), 2, tuning, &stats);
        EXPECT_EQ(stats.merged.load(), 0U);
        EXPECT_EQ(stats.chainBytes.load(), kMiB);
    }
}

// The workers' buffers (plaintext and ciphertext) and the jobs' scratch are all wiped before they
// are freed; the tables (key rows) and the mixing stream go back to the secrets' arena, which
// wipes them.
TEST(Secrets, RingTablesAndScratchComeBackWiped)
{
    core::SecretArena arena(std::size_t{1} << 20U);
    WipeCheckingMemory memory;
    {
        // The check itself sees a block freed unwiped.
        const std::pmr::vector<std::uint8_t> unwiped({1, 2, 3}, &memory);
    }
    ASSERT_EQ(memory.blocksBackUnwiped(), 1U);

    const Bytes keyFile = randomKeyFile(60);
    const Bytes plain = randomBytes(60000, 61);
    const core::MixSchedule mix(u"twenty characters!!!", arena);
    core::Tuning tuning;
    tuning.bufferSize = 4099;
    tuning.split.minSegment = 300;
    tuning.memory = &memory;
    Bytes data = plain;
    for (const Direction direction : {Direction::Encrypt, Direction::Decrypt}) {
        const core::FastCipher cipher(keyringOf(keyFile, direction), direction, mix, arena);
        EXPECT_TRUE(arena.contains(cipher.table()));
        data = runInMemory(cipher, data, 3, tuning);
    }
    EXPECT_EQ(data, plain);
    EXPECT_EQ(memory.blocksOut(), 0U);
    EXPECT_EQ(memory.blocksBackUnwiped(), 1U);
    // Each of the three workers has one buffer; no table went there.
    EXPECT_EQ(memory.blocksOfSize(tuning.bufferSize), 2 * 3U);
    EXPECT_LT(memory.largestBlock(), core::kKeyringSize);
    // The schedule's block is all that is left in the arena until it goes too.
    EXPECT_EQ(arena.blocksOut(), 1U);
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

enum class KeyKind { Random, Identity, LatinSquare }; // in the order keys() gives them

// The file routines around their buffer boundaries; past 1 MiB every segment boundary of a whole
// buffer is crossed too. Each password's rule is tried on every split in memory above; here a
// few, and the buffer boundaries with and without mixing. Each row is every combination of its
// lengths, passwords, keys and contents.
TEST_P(FastRoutines, FilesEqualTheReference)
{
    struct Row {
        std::vector<std::size_t> lengths;
        std::vector<std::size_t> passwords;
        std::vector<KeyKind> keys;
        std::vector<Content> contents;
    };
    const std::vector<KeyKind> everyKey = {KeyKind::Random, KeyKind::Identity,
                                           KeyKind::LatinSquare};
    const std::vector<KeyKind> fixedKeys = {KeyKind::Identity, KeyKind::LatinSquare};
    const std::vector<Content> everyContent = {Content::Random, Content::OneByte,
                                               Content::RandomWithRuns};
    const std::vector<std::size_t> firstBuffer = {kMiB - 1, kMiB, kMiB + 1, 2 * kMiB - 1};
    const std::vector<std::size_t> severalBuffers = {2 * kMiB + 1, 3 * kMiB + 12345};
    const Row rows[] = {
        // Shorter than a buffer, around the first segment boundary.
        {{0, 1, 2, 8191, 8193}, {0, 2, 257}, everyKey, everyContent},
        // Around the first buffer boundary.
        {firstBuffer, {0, 20}, {KeyKind::Random}, everyContent},
        {firstBuffer, {0, 20}, fixedKeys, {Content::Random}},
        // Several whole buffers.
        {severalBuffers, {20}, {KeyKind::Random}, everyContent},
        {severalBuffers, {20}, fixedKeys, {Content::Random}},
    };
    const auto namedKeys = keys();
    std::uint64_t seed = 1000;
    for (const Row& row : rows) {
        for (const KeyKind kind : row.keys) {
            const NamedKey& key = namedKeys[static_cast<std::size_t>(kind)];
            const auto E = keyringOf(key.file, Direction::Encrypt);
            const auto D = keyringOf(key.file, Direction::Decrypt);
            for (const std::size_t units : row.passwords) {
                const std::u16string pw = passwordOf(units);
                for (const Content content : row.contents) {
                    for (const std::size_t n : row.lengths) {
                        SCOPED_TRACE(std::string(key.name) + ", password of " +
                                     std::to_string(units) + ", " + nameOf(content) + ", " +
                                     std::to_string(n) + " bytes");
                        const Bytes plain = contentOf(content, n, ++seed);
                        const Bytes cipher = runFile(Direction::Encrypt, key.file, pw, plain);
                        ASSERT_EQ(cipher, referenceEncrypt(E, pw, plain));
                        ASSERT_EQ(runFile(Direction::Decrypt, key.file, pw, cipher),
                                  referenceDecrypt(D, pw, cipher));
                    }
                }
            }
        }
    }
}

// A source that shrinks while it is read stops the run with "Read beyond end of file", and
// nothing is committed. Buffers of 4 KiB: when the first one is written (and the progress
// callback cuts the source) the reads are at most a buffer per worker ahead, far before the cut,
// so the run meets the new end whatever the threads' timing.
TEST_P(FastRoutines, ASourceThatShrinksStopsTheRunAndCommitsNothing)
{
    const Bytes key = randomKeyFile(62);
    core::Tuning tuning;
    tuning.bufferSize = 4096;
    core::CipherOptions options;
    options.threads = GetParam();
    for (const Direction direction : {Direction::Encrypt, Direction::Decrypt}) {
        SCOPED_TRACE(direction == Direction::Encrypt ? "encrypt" : "decrypt");
        writeFile(dir / "source", randomBytes(kMiB, 63));
        writeFile(dir / "out", {7, 7, 7});
        int calls = 0;
        std::error_code cut;
        options.progress = [&](std::uint64_t, std::uint64_t) {
            if (++calls == 1) {
                fs::resize_file(dir / "source", 100007, cut);
            }
        };
        core::packet request;
        request.sf = dir / "source";
        request.df = dir / "out";
        request.key = keyringOf(key, direction);
        if (kWindows) {
            // Windows keeps writers off a source while it is read: the cut fails and the whole
            // source as it was is processed.
            core::runFiles(request, direction, options, tuning);
            EXPECT_TRUE(cut);
            EXPECT_EQ(fs::file_size(dir / "out"), kMiB);
            continue;
        }
        ASSERT_FALSE(cut) << cut.message();
        try {
            core::runFiles(request, direction, options, tuning);
            ADD_FAILURE() << "no error";
        } catch (const core::EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), core::io::kReadBeyondEnd);
            EXPECT_STREQ(error.what(), "Read beyond end of file");
        }
        EXPECT_EQ(readFile(dir / "out"), (Bytes{7, 7, 7}));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "source"}));
    }
}

// Bytes added to the source during the run are not read: the output is the source as it was.
TEST_P(FastRoutines, ASourceThatGrowsIsReadToItsLengthAtTheStart)
{
    const Bytes key = randomKeyFile(64);
    const Bytes plain = randomBytes(300000, 65);
    writeFile(dir / "source", plain);
    core::Tuning tuning;
    tuning.bufferSize = 4096;
    core::CipherOptions options;
    options.threads = GetParam();
    int calls = 0;
    options.progress = [&](std::uint64_t, std::uint64_t total) {
        EXPECT_EQ(total, plain.size());
        if (++calls == 1) {
            std::ofstream(dir / "source", std::ios::binary | std::ios::app) << "more bytes";
        }
    };
    core::packet request;
    request.sf = dir / "source";
    request.df = dir / "out";
    request.pw = u"pw";
    request.key = keyringOf(key, Direction::Encrypt);
    core::runFiles(request, Direction::Encrypt, options, tuning);
    EXPECT_EQ(readFile(dir / "out"), referenceEncrypt(request.key, request.pw, plain));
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

// A source that fails with EIO past its first `good` bytes, as a failing disk does.
class FailingReader final : public core::ByteReader {
public:
    FailingReader(std::uint64_t size, std::uint64_t good) : m_size(size), m_good(good) {}
    std::uint64_t size() const override { return m_size; }
    std::size_t read(std::span<std::uint8_t> buffer) override
    {
        if (m_read + buffer.size() > m_good) {
            throw core::EInOutError::fromSystemCode(EIO);
        }
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0x5A});
        m_read += buffer.size();
        return buffer.size();
    }

private:
    std::uint64_t m_size;
    std::uint64_t m_good;
    std::uint64_t m_read = 0;
};

// Errors raised by the source and in the progress callback reach the caller as they are.
TEST_P(FastRoutines, ErrorsOfEveryStageReachTheCaller)
{
    const Bytes key = randomKeyFile(57);
    core::CipherOptions options;
    options.threads = GetParam();
    core::Tuning tuning;
    tuning.bufferSize = 4096;
    const core::MixSchedule mix(u"");
    const core::FastCipher cipher(keyringOf(key, Direction::Decrypt), Direction::Decrypt, mix);
    FailingReader reader(kMiB, 100000);
    Bytes out(kMiB);
    core::MemoryWriter writer(out);
    try {
        core::runPipeline(cipher, reader, writer, options, tuning);
        ADD_FAILURE() << "no error";
    } catch (const core::EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), EIO);
        EXPECT_STREQ(error.what(), "I/O error 5");
    }

    core::packet request;
    request.key = keyringOf(key, Direction::Decrypt);
    request.df = dir / "out";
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
