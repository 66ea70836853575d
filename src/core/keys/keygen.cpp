// SPDX-License-Identifier: GPL-3.0-or-later
// Key generation from the system's random source, and the round-trip check of a key file.
#include "core/keys/keygen.h"

#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/files/newfile.h"

#include <memory>
#include <numeric>
#include <utility>

namespace qandor::core {

namespace fs = std::filesystem;

namespace {

// Key bytes live on the heap (128 KiB is much for a stack) and are wiped however the scope ends.
struct WipedKey {
    WipedKey() : bytes(std::make_unique<std::array<std::uint8_t, kKeyFileSize>>()) {}
    ~WipedKey() { secureWipe(*bytes); }
    WipedKey(const WipedKey&) = delete;
    WipedKey& operator=(const WipedKey&) = delete;
    std::unique_ptr<std::array<std::uint8_t, kKeyFileSize>> bytes;
};

std::span<const std::uint8_t, kRowSize> rowAt(std::span<const std::uint8_t> bytes,
                                              std::size_t index)
{
    return bytes.subspan(index * kRowSize).first<kRowSize>();
}

} // namespace

void randomPermutation(std::span<std::uint8_t, kRowSize> row, RandomBytes& random)
{
    std::iota(row.begin(), row.end(), std::uint8_t{0});
    // Position i swaps with a position drawn from 0..i, itself included: leaving it out (Sattolo)
    // would make only cyclic permutations, never one with a fixed point.
    for (std::size_t i = kRowSize - 1; i > 0; --i) {
        const std::size_t j = random.below(static_cast<unsigned>(i + 1));
        std::swap(row[i], row[j]);
    }
}

void makeKey(std::span<std::uint8_t, kKeyFileSize> key, RandomBytes& random)
{
    for (std::size_t j = 0; j < 256; ++j) {
        const auto e = key.subspan(j * kRowSize).first<kRowSize>();
        const auto d = key.subspan(kKeyringSize + j * kRowSize).first<kRowSize>();
        randomPermutation(e, random);
        for (std::size_t v = 0; v < kRowSize; ++v) {
            d[e[v]] = static_cast<std::uint8_t>(v);
        }
    }
}

fs::path defaultKeyFileName()
{
    return {std::u8string(u8"qandor") + std::u8string(kKeyFileExtension)};
}

void makeKeyFile(const fs::path& name, const RandomSource& source)
{
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        throw ERefused(ErrorCode::KeyFolderMissing);
    }
    NewFile file(name);
    WipedKey key;
    {
        RandomBytes random(source);
        makeKey(*key.bytes, random);
    }
    file.write(*key.bytes);
    file.publish();
}

KeyCheck checkKey(std::span<const std::uint8_t> bytes, std::uint64_t length)
{
    KeyCheck check;
    check.length = length;
    if (length < kKeyFileSize || bytes.size() < kKeyFileSize) {
        check.fault = KeyCheck::Fault::TooShort;
        return check;
    }
    for (unsigned j = 0; j < 256; ++j) {
        const auto e = rowAt(bytes, j);
        std::array<int, kRowSize> seenAt{};
        seenAt.fill(-1);
        for (unsigned v = 0; v < kRowSize; ++v) {
            int& seen = seenAt[e[v]];
            if (seen >= 0) {
                check.fault = KeyCheck::Fault::NotPermutation;
                check.row = j;
                check.value = e[v];
                check.first = static_cast<unsigned>(seen);
                check.second = v;
                return check;
            }
            seen = static_cast<int>(v);
        }
    }
    for (unsigned j = 0; j < 256; ++j) {
        const auto e = rowAt(bytes, j);
        const auto d = rowAt(bytes, 256 + j);
        for (unsigned v = 0; v < kRowSize; ++v) {
            if (d[e[v]] != v) {
                check.fault = KeyCheck::Fault::NotInverse;
                check.row = j;
                check.value = v;
                check.wrong = d[e[v]];
                return check;
            }
        }
    }
    return check;
}

KeyCheck checkKeyFile(const fs::path& name)
{
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
        throw ERefused(ErrorCode::KeyFileIsAFolder);
    }
    InputFile file(name);
    WipedKey key;
    const std::size_t n = file.read(*key.bytes);
    // A file that grows or shrinks meanwhile is judged by what was read.
    const std::uint64_t length = n < kKeyFileSize ? n : std::max<std::uint64_t>(n, file.size());
    return checkKey(std::span<const std::uint8_t>(key.bytes->data(), n), length);
}

} // namespace qandor::core
