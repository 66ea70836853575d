// SPDX-License-Identifier: GPL-3.0-or-later
// Differential fuzzing: the fuzzer picks the key, the password, the data, the thread count, the
// buffer size and how buffers are split into segments and lanes; the scheduler the program uses
// must give the reference's bytes.
#include "core/cipher/cipher.h"
#include "core/cipher/cipher_fast.h"
#include "core/cipher/stream.h"
#include "fuzz_support.h"

#include <algorithm>

namespace {

namespace core = qandor::core;
namespace test = qandor::test;
using core::Direction;
using qandor::fuzz::fail;
using qandor::fuzz::Input;
using qandor::fuzz::keyFile;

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
    // Stretches laid out in slots from short ones on, half the time.
    tuning.split.minSlot = (boundByte & 8U) != 0 ? 1 + boundByte / 16 * 8 : 0;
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
    // From one byte, with many buffers on their way at once, to more than the whole input; but
    // at most about 256 buffers, so a long input does not spend its time on the turns alone.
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
        fail("encryption differs from the reference");
    }

    const core::FastCipher decryptor(D, Direction::Decrypt, mix);
    core::runInMemory(decryptor, work, work, options, tuning);
    if (work != test::referenceDecrypt(D, pw, cipher)) {
        fail("decryption differs from the reference");
    }
    return 0;
}
