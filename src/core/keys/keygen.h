// SPDX-License-Identifier: GPL-3.0-or-later
// Making key files (random permutation rows and their inverses) and checking that one is usable.
#pragma once

#include "core/keys/keyring.h"
#include "core/secrets/random_bytes.h"
#include "core/secrets/system_random.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qandor::core {

// A uniformly random permutation of 0..255 (Fisher-Yates).
void randomPermutation(std::span<std::uint8_t, kRowSize> row, RandomBytes& random);

// A whole key: 256 independent random rows, then each row's inverse at the same row number.
void makeKey(std::span<std::uint8_t, kKeyFileSize> key, RandomBytes& random);

// The key file's extension, ".keÿ" (its third character is U+00FF): the window's key dialog lists
// files by it and sorts files opened with it as keys; the key maker names new files with it.
inline constexpr std::u8string_view kKeyFileExtension = u8".ke\u00ff";

// "qandor.keÿ": the name new key files get where the user names only a folder, or nothing.
std::filesystem::path defaultKeyFileName();

// Writes a new key file. Never replaces anything that has the name (ERefused NameTaken), not
// even a file that appears while the key is being written; on any failure no file is left behind.
void makeKeyFile(const std::filesystem::path& name, const RandomSource& source = systemRandom);

// What a key file is worth for a round trip, and where it first goes wrong.
struct KeyCheck {
    enum class Fault {
        None,           // usable: every Dj inverts its Ej
        TooShort,       // fewer than kKeyFileSize bytes
        NotPermutation, // encryption row `row` holds `value` twice (at `first` and `second`)
        NotInverse,     // decryption row `row` gives D[E[value]] = `wrong` instead of `value`
    };
    Fault fault = Fault::None;
    std::uint64_t length = 0;
    unsigned row = 0;
    unsigned value = 0;
    unsigned first = 0;
    unsigned second = 0;
    unsigned wrong = 0;

    bool usable() const noexcept { return fault == Fault::None; }
};

// Checks the rows in file order: E0..E255, then D0..D255. `bytes` is the file's start (up to
// kKeyFileSize bytes); `length` the whole file's size.
KeyCheck checkKey(std::span<const std::uint8_t> bytes, std::uint64_t length);
// Reads and checks a key file; raises EInOutError when it cannot be read.
KeyCheck checkKeyFile(const std::filesystem::path& name);

} // namespace qandor::core
