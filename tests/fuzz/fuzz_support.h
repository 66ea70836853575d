// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: reading choices out of the fuzzer's bytes, the key files they
// pick from, text built from awkward UTF-8, a reference UTF-8 decoder, and how a target fails.
#pragma once

#include "support/test_support.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qandor::fuzz {

// Reads the fuzzer's bytes front to back; past the end everything reads as zero.
class Input final {
public:
    Input(const std::uint8_t* data, std::size_t size) noexcept : m_data(data), m_size(size) {}
    std::uint8_t byte() noexcept { return m_at < m_size ? m_data[m_at++] : 0; }
    // A big-endian number of `bytes` bytes (at most 4).
    unsigned number(unsigned bytes) noexcept;
    bool empty() const noexcept { return m_at >= m_size; }
    // Everything not read yet, which is then used up.
    test::Bytes rest();
    // Up to `most` of the next bytes as they are, or (when the first byte is odd) built from the
    // tokens of textOfTokens(): reached far more often than by chance mutation.
    std::string text(std::size_t most);

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Key files by kind and seed: 0 rows that are permutations with their inverses, 1 arbitrary
// bytes, 2 the identity, 3 a Latin square. Kept, since making one costs more than a run.
const test::Bytes& keyFile(unsigned kind, unsigned seed);

// Text from token bytes: a byte picks one of the sequences at the edges of UTF-8's rules (the
// last and first of each length, overlongs, surrogates, past U+10FFFF, cut short), one of the
// characters that can break or reorder a line and their neighbours, or stands for itself.
std::string textOfTokens(std::string_view tokens);

// The code point and length of well-formed UTF-8 at `pos`, by the table of well-formed byte
// sequences in the Unicode Standard (3.9, table 3-7); nullopt when the bytes there are not.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};
std::optional<Decoded> referenceDecode(std::string_view utf8, std::size_t pos);

// Reports what went wrong and aborts, so libFuzzer keeps the input that showed it.
[[noreturn]] void fail(const char* what);
inline void require(bool holds, const char* what)
{
    if (!holds) {
        fail(what);
    }
}

} // namespace qandor::fuzz
