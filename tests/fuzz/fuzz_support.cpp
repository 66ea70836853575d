// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share.
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace qandor::fuzz {

unsigned Input::number(unsigned bytes) noexcept
{
    unsigned value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        value = (value << 8U) | byte();
    }
    return value;
}

test::Bytes Input::rest()
{
    const std::size_t from = std::min(m_at, m_size);
    m_at = m_size;
    return {m_data + from, m_data + m_size};
}

std::string Input::text(std::size_t most)
{
    const bool tokens = (byte() & 1U) != 0;
    const std::size_t wanted = std::min<std::size_t>(most, number(2));
    const std::size_t from = std::min(m_at, m_size);
    const std::size_t length = std::min(wanted, m_size - from);
    m_at = from + length;
    const std::string_view bytes(reinterpret_cast<const char*>(m_data + from), length);
    return tokens ? textOfTokens(bytes) : std::string(bytes);
}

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

namespace {

// Written out byte by byte, not encoded by code, so that an encoder's mistake cannot hide a
// decoder's.
constexpr auto kTokens = std::to_array<std::string_view>(
    {// The first and last of each length, and just past them.
     "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
     "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "\xC3\xBF", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF",
     // Overlong forms (of NUL, '/', LF and CR among them).
     "\xC0\x80", "\xC1\xBF", "\xC0\xAF", "\xC0\x8A", "\xC0\x8D", "\xE0\x80\x8A", "\xE0\x9F\xBF",
     "\xF0\x80\x80\x8A", "\xF0\x8F\xBF\xBF",
     // Around the surrogates.
     "\xED\x9F\xBF", "\xED\xA0\x80", "\xED\xAF\xBF", "\xED\xB0\x80", "\xED\xBF\xBF", "\xEE\x80\x80",
     // Lead bytes that lead nothing, stray continuations, and sequences cut short.
     "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF", "\xF5\x80\x80\x80", "\x80",
     "\xBF", "\xC2", "\xE2\x80", "\xF0\x9F\x98", "\xF4",
     // Characters that break or reorder a line, and their neighbours that do not.
     "\r\n", "\x7F", "\xC2\x85", "\xC2\x9F", "\xC2\xA0", "\xE2\x80\x8D", "\xE2\x80\x8E",
     "\xE2\x80\x8F", "\xE2\x80\x90", "\xE2\x80\xA7", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAA",
     "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x80\xAF", "\xE2\x81\xA5",
     "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xE2\x81\xAA"});

// Table 3-7: the ranges each byte of a well-formed sequence may take, by its first byte.
struct Form {
    std::uint8_t firstLow, firstHigh;
    std::size_t length;
    std::uint8_t secondLow, secondHigh; // the later bytes are 80..BF
};
constexpr std::array<Form, 9> kForms = {{
    {0x00, 0x7F, 1, 0, 0},
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
}};

} // namespace

std::string textOfTokens(std::string_view tokens)
{
    std::string text;
    for (const char t : tokens) {
        const auto token = static_cast<unsigned char>(t);
        if (token < 0x80) {
            text += t;
        } else {
            text += kTokens[(token - 0x80U) % kTokens.size()];
        }
    }
    return text;
}

std::optional<Decoded> referenceDecode(std::string_view utf8, std::size_t pos)
{
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[pos + i]); };
    const std::uint8_t first = at(0);
    for (const Form& form : kForms) {
        if (first < form.firstLow || first > form.firstHigh) {
            continue;
        }
        if (utf8.size() - pos < form.length) {
            return std::nullopt;
        }
        if (form.length == 1) {
            return Decoded{first, 1};
        }
        if (at(1) < form.secondLow || at(1) > form.secondHigh) {
            return std::nullopt;
        }
        // The lead byte keeps 7 - length bits, each later byte its low 6.
        char32_t value = first & ((1U << (7 - form.length)) - 1U);
        for (std::size_t i = 1; i < form.length; ++i) {
            if (at(i) < 0x80 || at(i) > 0xBF) {
                return std::nullopt;
            }
            value = value * 64 + (at(i) - 0x80U);
        }
        return Decoded{value, form.length};
    }
    return std::nullopt;
}

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace qandor::fuzz
