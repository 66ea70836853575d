// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-kernels: the cipher's routines on buffers in memory, in bytes per second, beside memcpy
// and the one-byte reference; the encryption's counters show how often segments merged. The
// routines run through the scheduler the program uses, with a memory reader and writer.
#include "core/cipher/cipher.h"
#include "core/cipher/cipher_fast.h"
#include "core/cipher/stream.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <thread>

namespace {

namespace core = qandor::core;
namespace test = qandor::test;
using core::Direction;

// Large enough that starting the threads of a run costs little beside the work.
constexpr std::size_t kSize = std::size_t{8} << 20U;

enum Data : int { kRandom = 0, kZeros = 1 };
enum Password : int { kNone = 0, kTwenty = 1 };

test::Bytes dataOf(int kind)
{
    return kind == kRandom ? test::randomBytes(kSize, 7) : test::Bytes(kSize, 0);
}

std::u16string passwordOf(int kind)
{
    return kind == kTwenty ? u"twenty characters!!!" : u"";
}

const test::Bytes& keyFile()
{
    static const test::Bytes key = test::randomKeyFile(11);
    return key;
}

unsigned threadsOf(std::int64_t arg)
{
    return arg == 0 ? std::max(1U, std::thread::hardware_concurrency())
                    : static_cast<unsigned>(arg);
}

// The plain chain: encrypts `in` into `out` (same size) from the start of a file, one byte after
// the other on one thread, with the mixing bytes of the routines' own schedule. Returns the last
// ciphertext byte.
std::uint8_t encryptChain(const core::Keyring& key, const core::MixSchedule& mix,
                          std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept
{
    const unsigned period = mix.period();
    unsigned phase = 0;
    std::uint8_t c = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        c = static_cast<std::uint8_t>(key[std::size_t{c} * core::kRowSize + in[i]] ^
                                      mix.atPhase(phase));
        out[i] = c;
        if (++phase == period) {
            phase = 0;
        }
    }
    return c;
}

void labelOf(benchmark::State& state)
{
    state.SetLabel(std::string(state.range(0) == kRandom ? "random" : "zeros") +
                   (state.range(1) == kTwenty ? ", 20-char password" : ", no password"));
}

void BM_Memcpy(benchmark::State& state)
{
    const test::Bytes source = dataOf(kRandom);
    test::Bytes target(kSize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * kSize));
}

void BM_Encrypt(benchmark::State& state)
{
    const test::Bytes source = dataOf(static_cast<int>(state.range(0)));
    const std::u16string pw = passwordOf(static_cast<int>(state.range(1)));
    const unsigned threads = threadsOf(state.range(2));
    const core::MixSchedule mix(pw);
    const core::FastCipher cipher(test::keyringOf(keyFile(), Direction::Encrypt),
                                  Direction::Encrypt, mix);
    core::Tuning tuning;
    // A given number of lanes means free-standing lanes, without the slots.
    if (state.range(3) != 0) {
        tuning.split.lanes = static_cast<unsigned>(state.range(3));
        tuning.split.minSlot = 0;
    }
    tuning.split.vectors = state.range(4) != 0;
    core::CipherOptions options;
    options.threads = threads;
    core::CipherStats stats;
    options.stats = &stats;
    test::Bytes work(kSize);
    for (auto _ : state) {
        core::runInMemory(cipher, source, work, options, tuning);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * kSize));
    const auto segments = static_cast<double>(stats.segments.load());
    state.counters["merged%"] = 100.0 * static_cast<double>(stats.merged.load()) / segments;
    state.counters["mergeAt"] = static_cast<double>(stats.mergeSteps.load()) /
                                std::max(1.0, static_cast<double>(stats.merged.load()));
    state.counters["chain%"] =
        100.0 * static_cast<double>(stats.chainBytes.load()) /
        static_cast<double>(static_cast<std::size_t>(state.iterations()) * kSize);
    state.counters["run%"] =
        100.0 * static_cast<double>(stats.runBytes.load()) /
        static_cast<double>(static_cast<std::size_t>(state.iterations()) * kSize);
    labelOf(state);
}

void BM_Decrypt(benchmark::State& state)
{
    const test::Bytes source = dataOf(static_cast<int>(state.range(0)));
    const std::u16string pw = passwordOf(static_cast<int>(state.range(1)));
    const unsigned threads = threadsOf(state.range(2));
    const core::MixSchedule mix(pw);
    const core::FastCipher cipher(test::keyringOf(keyFile(), Direction::Decrypt),
                                  Direction::Decrypt, mix);
    core::Tuning tuning;
    tuning.split.vectors = state.range(3) != 0;
    core::CipherOptions options;
    options.threads = threads;
    test::Bytes work = source;
    for (auto _ : state) {
        // Decrypting its own output again keeps the buffer's kind of content (random stays random).
        core::runInMemory(cipher, work, work, options, tuning);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * kSize));
    labelOf(state);
}

// The plain chain (encryptChain).
void BM_PlainChain(benchmark::State& state)
{
    const test::Bytes source = dataOf(static_cast<int>(state.range(0)));
    const std::u16string pw = passwordOf(static_cast<int>(state.range(1)));
    const core::MixSchedule mix(pw);
    const auto E = test::keyringOf(keyFile(), Direction::Encrypt);
    test::Bytes work(kSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encryptChain(E, mix, source, work));
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * kSize));
    labelOf(state);
}

// The tests' oracle: the formulas written out, one byte at a time.
void BM_Reference(benchmark::State& state)
{
    const test::Bytes source = dataOf(static_cast<int>(state.range(0)));
    const std::u16string pw = passwordOf(static_cast<int>(state.range(1)));
    const auto E = test::keyringOf(keyFile(), Direction::Encrypt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(test::referenceEncrypt(E, pw, source));
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * kSize));
    labelOf(state);
}

// Arguments: data (random, zeros), password (none, 20 characters), threads (0 = every core).
void cases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"data", "pw", "threads", "lanes", "vectors"});
    for (const int data : {kRandom, kZeros}) {
        for (const int pw : {kNone, kTwenty}) {
            for (const int threads : {1, 0}) {
                b->Args({data, pw, threads, 0, 1});
            }
        }
    }
    // The state sets followed without vector permutes.
    b->Args({kRandom, kNone, 1, 0, 0});
    b->Args({kRandom, kTwenty, 1, 0, 0});
    b->UseRealTime();
}

// Arguments: data, password, threads, and whether vector instructions may be used.
void decryptCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"data", "pw", "threads", "vectors"});
    for (const int data : {kRandom, kZeros}) {
        for (const int pw : {kNone, kTwenty}) {
            for (const int threads : {1, 0}) {
                b->Args({data, pw, threads, 1});
            }
            b->Args({data, pw, 1, 0});
        }
    }
    b->UseRealTime();
}

void singleThreaded(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"data", "pw"});
    for (const int data : {kRandom, kZeros}) {
        for (const int pw : {kNone, kTwenty}) {
            b->Args({data, pw});
        }
    }
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Encrypt)->Apply(cases);
// One thread, random data, 1 to 8 free-standing lanes: what interleaving the chain gains, and
// what the ten lanes of the slots (lanes:0 above) gain over them.
BENCHMARK(BM_Encrypt)
    ->ArgNames({"data", "pw", "threads", "lanes", "vectors"})
    ->ArgsProduct({{kRandom}, {kNone, kTwenty}, {1}, {1, 2, 4, 5, 6, 7, 8}, {1}});
BENCHMARK(BM_Decrypt)->Apply(decryptCases);
BENCHMARK(BM_PlainChain)->Apply(singleThreaded);
BENCHMARK(BM_Reference)->Apply(singleThreaded);

} // namespace

BENCHMARK_MAIN();
