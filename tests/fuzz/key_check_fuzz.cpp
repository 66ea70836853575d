// SPDX-License-Identifier: GPL-3.0-or-later
// Guards the key check that Encrypt relies on to refuse a key that cannot decrypt what it
// encrypts: on any bytes, in memory and read from a file, it must neither crash nor misjudge.
// Its verdict and the place it names are compared with a plain check written here: each
// encryption row holds each value once, and each decryption row equals the encryption row's
// inverse.
#include "core/keys/keygen.h"
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace {

namespace core = qandor::core;
namespace test = qandor::test;
using core::KeyCheck;
using core::kRowSize;
using qandor::fuzz::Input;
using qandor::fuzz::require;

using Row = std::array<std::uint8_t, kRowSize>;

Row rowOf(const test::Bytes& key, unsigned row)
{
    Row r{};
    std::copy_n(key.begin() + static_cast<std::ptrdiff_t>(row * kRowSize), kRowSize, r.begin());
    return r;
}

// Every value once: 256 values that hit 256 different counters.
bool isPermutation(const Row& row)
{
    std::array<unsigned, kRowSize> count{};
    for (const std::uint8_t v : row) {
        ++count[v];
    }
    return std::all_of(count.begin(), count.end(), [](unsigned n) { return n == 1; });
}

Row inverseOf(const Row& permutation)
{
    Row inverse{};
    for (unsigned v = 0; v < kRowSize; ++v) {
        inverse[permutation[v]] = static_cast<std::uint8_t>(v);
    }
    return inverse;
}

// The first encryption row that is no permutation, then the first decryption row that is not its
// encryption row's inverse.
struct Expected {
    std::optional<unsigned> notPermutation;
    std::optional<unsigned> notInverse;
};

Expected plainCheck(const test::Bytes& key)
{
    Expected expected;
    for (unsigned j = 0; j < 256 && !expected.notPermutation; ++j) {
        if (!isPermutation(rowOf(key, j))) {
            expected.notPermutation = j;
        }
    }
    for (unsigned j = 0; j < 256 && !expected.notPermutation && !expected.notInverse; ++j) {
        if (rowOf(key, 256 + j) != inverseOf(rowOf(key, j))) {
            expected.notInverse = j;
        }
    }
    return expected;
}

// The check's verdict, and the details it gives, against the plain check.
void compare(const KeyCheck& check, const test::Bytes& key)
{
    require(check.length == key.size(), "the check reports another length");
    if (key.size() < core::kKeyFileSize) {
        require(check.fault == KeyCheck::Fault::TooShort, "a short key is not reported as such");
        return;
    }
    const Expected expected = plainCheck(key);
    if (expected.notPermutation) {
        require(check.fault == KeyCheck::Fault::NotPermutation &&
                    check.row == *expected.notPermutation,
                "an encryption row that is no permutation is not the one reported");
        // `second` is the first place in the row where a value repeats, `first` where it was.
        const Row e = rowOf(key, check.row);
        require(check.first < check.second && check.second < kRowSize &&
                    e[check.first] == check.value && e[check.second] == check.value,
                "the repeated value is not where the check says");
        Row sorted{};
        std::copy_n(e.begin(), check.second, sorted.begin());
        std::sort(sorted.begin(), sorted.begin() + check.second);
        require(std::adjacent_find(sorted.begin(), sorted.begin() + check.second) ==
                    sorted.begin() + check.second,
                "a value repeats before the place the check reports");
        return;
    }
    if (expected.notInverse) {
        require(check.fault == KeyCheck::Fault::NotInverse && check.row == *expected.notInverse,
                "a decryption row that does not invert is not the one reported");
        const Row e = rowOf(key, check.row);
        const Row d = rowOf(key, 256 + check.row);
        require(check.value < kRowSize && d[e[check.value]] == check.wrong &&
                    check.wrong != check.value,
                "the value the decryption row gets wrong is not the one reported");
        for (unsigned v = 0; v < check.value; ++v) {
            require(d[e[v]] == v, "the decryption row goes wrong before the value reported");
        }
        return;
    }
    require(check.usable(), "a usable key is refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    // A usable key, arbitrary bytes, the identity or a Latin square, changed in a few places;
    // most of the time a whole key file, sometimes cut short or with bytes after it.
    const unsigned kind = in.byte() % 4;
    test::Bytes key = qandor::fuzz::keyFile(kind, in.byte() % 8);
    const unsigned shape = in.byte();
    if (shape % 8 == 1) {
        key.resize(in.number(3) % core::kKeyFileSize);
    } else if (shape % 8 == 2) {
        key.resize(key.size() + 1 + in.number(2) % 4096, in.byte());
    }
    const bool fromFile = (shape & 0x80U) != 0;
    // Each change: a byte set, or two values of an encryption row swapped with the decryption
    // row kept its inverse (the key stays usable), or two values of a decryption row swapped.
    while (!in.empty() && !key.empty()) {
        const unsigned what = in.byte();
        const unsigned at = in.number(3) % static_cast<unsigned>(key.size());
        const std::uint8_t other = in.byte();
        const unsigned row = at / kRowSize % 256;
        const unsigned column = at % kRowSize;
        if (what % 4 == 0 || key.size() < core::kKeyFileSize) {
            key[at] = other;
        } else if (what % 4 == 1) {
            std::uint8_t* e = key.data() + row * kRowSize;
            std::uint8_t* d = key.data() + (256 + row) * kRowSize;
            std::swap(e[column], e[other]);
            d[e[column]] = static_cast<std::uint8_t>(column);
            d[e[other]] = other;
        } else {
            std::uint8_t* d = key.data() + (256 + row) * kRowSize;
            std::swap(d[column], d[other]);
        }
    }

    const auto head =
        std::span<const std::uint8_t>(key).first(std::min(key.size(), core::kKeyFileSize));
    const KeyCheck check = core::checkKey(head, key.size());
    compare(check, key);
    if (fromFile) {
        const test::TempDir dir;
        test::writeFile(dir / "key", key);
        const KeyCheck read = core::checkKeyFile(dir / "key");
        require(read.fault == check.fault && read.length == check.length && read.row == check.row &&
                    read.value == check.value && read.first == check.first &&
                    read.second == check.second && read.wrong == check.wrong,
                "the key file's check differs from the same bytes' in memory");
    }
    return 0;
}
