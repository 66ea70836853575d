// SPDX-License-Identifier: GPL-3.0-or-later
// The password type and the one reader of password files.
#include "core/keys/password.h"

#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/text/text.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace qandor::core {

Password::Password(std::u16string_view units, SecretArena& arena)
    : m_units(units.begin(), units.end(), SecretAllocator<char16_t>(arena))
{}

Password& Password::operator=(std::u16string_view units)
{
    *this = Password(units, m_units.get_allocator().arena());
    return *this;
}

void Password::clear() noexcept
{
    // The swapped-in empty vector takes the block, which its destruction gives back to the arena,
    // which wipes it.
    SecretVector<char16_t>(m_units.get_allocator()).swap(m_units);
}

std::optional<Password> Password::fromUtf8(std::span<const std::uint8_t> utf8, SecretArena& arena)
{
    Password password(arena);
    // Never more units than bytes, so the block is never reallocated while it fills.
    password.m_units.reserve(utf8.size());
    const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    if (!decodeUtf8ToUtf16(text, [&](char16_t unit) { password.m_units.push_back(unit); })) {
        return std::nullopt;
    }
    return password;
}

std::optional<Password> Password::fromUtf16(std::span<const std::uint8_t> utf16, bool bigEndian,
                                            SecretArena& arena)
{
    if (utf16.size() % 2 != 0) {
        return std::nullopt;
    }
    Password password(arena);
    password.m_units.reserve(utf16.size() / 2);
    const auto unitAt = [&](std::size_t i) {
        const unsigned first = utf16[2 * i];
        const unsigned second = utf16[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? (first << 8U) | second : (second << 8U) | first);
    };
    const std::size_t count = utf16.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = unitAt(i);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // The same strictness as UTF-8's: a surrogate alone is no character.
        if (low || (high && (i + 1 == count || unitAt(i + 1) < 0xDC00 || unitAt(i + 1) > 0xDFFF))) {
            return std::nullopt;
        }
        password.m_units.push_back(unit);
        if (high) {
            password.m_units.push_back(unitAt(++i));
        }
    }
    return password;
}

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> head)
{
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

bool endsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> tail)
{
    return bytes.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
}

// The bytes without one final LF or CR LF, in the encoding's own units.
std::span<const std::uint8_t> withoutLineBreak(std::span<const std::uint8_t> bytes,
                                               std::initializer_list<std::uint8_t> crlf,
                                               std::initializer_list<std::uint8_t> lf)
{
    if (endsWith(bytes, crlf)) {
        return bytes.first(bytes.size() - crlf.size());
    }
    if (endsWith(bytes, lf)) {
        return bytes.first(bytes.size() - lf.size());
    }
    return bytes;
}

} // namespace

Password readPassword(const std::filesystem::path& name, const std::atomic<bool>* stop)
{
    const SecretBytes content = readPasswordFile(name, kMostPasswordBytes, stop);
    const std::span<const std::uint8_t> bytes = content.bytes();
    std::optional<Password> password;
    // The byte order mark says how the file is written and is never part of the password: the
    // same password typed into the window must give the same files.
    if (startsWith(bytes, {0xFF, 0xFE})) {
        password = Password::fromUtf16(
            withoutLineBreak(bytes.subspan(2), {'\r', 0, '\n', 0}, {'\n', 0}), false);
    } else if (startsWith(bytes, {0xFE, 0xFF})) {
        password = Password::fromUtf16(
            withoutLineBreak(bytes.subspan(2), {0, '\r', 0, '\n'}, {0, '\n'}), true);
    } else {
        const std::size_t mark = startsWith(bytes, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
        password = Password::fromUtf8(withoutLineBreak(bytes.subspan(mark), {'\r', '\n'}, {'\n'}));
    }
    if (!password) {
        throw ERefused(ErrorCode::PasswordFileNotText);
    }
    return std::move(*password);
}

} // namespace qandor::core
