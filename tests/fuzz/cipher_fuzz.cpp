// Differential fuzzing: the fuzzer picks the key, the password, the data, the thread count, the
// buffer size and how buffers are split into segments and lanes; the scheduler the program uses
// must give the reference's bytes.
#include "core/cipher.h"
#include "core/cipher_fast.h"
#include "core/stream.h"
#include "support/test_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

namespace core = qandor::core;
namespace test = qandor::test;
using core::Direction;

// Reads the fuzzer's bytes front to back; past the end everything reads as zero.
class Input final {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    unsigned number(unsigned bytes)
    {
        unsigned value = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            value = (value << 8U) | byte();
        }
        return value;
    }
    test::Bytes rest() { return test::Bytes(m_data + std::min(m_at, m_size), m_data + m_size); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Key files by kind and seed: rows that are permutations, rows of arbitrary bytes (any key file
// is accepted), the identity and a Latin square. Kept, since making one costs more than a run.
const test::Bytes& keyFile(unsigned kind, unsigned seed)
{
    static std::map<unsigned, test::Bytes> made;
    const unsigned id = kind * 256 + seed;
    auto found = made.find(id);
    if (found == made.end()) {
        test::Bytes file;
        switch (kind) {
        case 0:
            file = test::randomKeyFile(seed);
            break;
        case 1:
            file = test::randomBytes(core::kKeyFileSize, seed);
            break;
        case 2:
            file = test::identityKeyFile();
            break;
        default:
            file = test::latinSquareKeyFile();
            break;
        }
        found = made.emplace(id, std::move(file)).first;
    }
    return found->second;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    core::CipherOptions options;
    options.threads = 1 + in.byte() % 4;
    core::Tuning tuning;
    tuning.split.lanes = 1 + in.byte() % 8;
    tuning.split.minSegment = 1 + in.number(2) % 4096;
    const std::size_t bounds[] = {1, 16, 300, 4096};
    const unsigned boundByte = in.byte();
    tuning.split.mergeBound = bounds[boundByte % 4];
    tuning.split.vectors = (boundByte & 4U) == 0;
    const unsigned keyKind = in.byte() % 4;
    const unsigned keySeed = in.byte() % 16;
    // Password lengths around the rules (0, 1, 255, 256, 257 ...) with units from the input.
    const unsigned units = in.number(2) % 320;
    std::u16string pw;
    for (unsigned i = 0; i < units; ++i) {
        pw.push_back(static_cast<char16_t>(in.number(1) * 257U + i));
    }
    // Stretching each byte into a run reaches the runs that are taken by their period.
    const std::size_t stretches[] = {1, 1, 3, 700};
    const std::size_t stretch = stretches[in.byte() % 4];
    const unsigned bufferChoice = in.number(2);
    test::Bytes plain;
    for (const std::uint8_t b : in.rest()) {
        plain.insert(plain.end(), stretch, b);
    }
    // From one byte, with many buffers in the ring at once, to more than the whole input; but
    // at most about 256 buffers, so a long input does not spend its time on the ring alone.
    tuning.bufferSize = std::max<std::size_t>(1 + bufferChoice, plain.size() / 256);

    const test::Bytes& key = keyFile(keyKind, keySeed);
    const auto E = test::keyringOf(key, Direction::Encrypt);
    const auto D = test::keyringOf(key, Direction::Decrypt);
    const core::MixSchedule mix(pw);

    const core::FastCipher encryptor(E, Direction::Encrypt, mix);
    test::Bytes work(plain.size());
    core::runInMemory(encryptor, plain, work, options, tuning);
    const test::Bytes cipher = test::referenceEncrypt(E, pw, plain);
    if (work != cipher) {
        std::fprintf(stderr, "encryption differs from the reference\n");
        std::abort();
    }

    const core::FastCipher decryptor(D, Direction::Decrypt, mix);
    core::runInMemory(decryptor, work, work, options, tuning);
    if (work != test::referenceDecrypt(D, pw, cipher)) {
        std::fprintf(stderr, "decryption differs from the reference\n");
        std::abort();
    }
    return 0;
}
