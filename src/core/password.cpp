// SPDX-License-Identifier: GPL-3.0-or-later
// The password type and the one reader of password files.
#include "core/password.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/text.h"

#include <string_view>
#include <utility>

namespace qandor::core {

Password::Password(std::u16string_view units, std::pmr::memory_resource* upstream)
    : m_units(units.begin(), units.end(), WipingAllocator<char16_t>(upstream))
{}

// The new password is built in full before the old one is replaced, so `units` may view this
// password's own text, and a failed allocation leaves the old value in place. The upstream
// resource stays the same.
Password& Password::operator=(std::u16string_view units)
{
    *this = Password(units, m_units.get_allocator().upstream());
    return *this;
}

void Password::clear() noexcept
{
    // The swapped-in empty vector takes the block, which its destruction wipes and frees.
    WipedVector<char16_t>(m_units.get_allocator()).swap(m_units);
}

// Empty input gives an empty password, not nullopt.
std::optional<Password> Password::fromUtf8(std::span<const std::uint8_t> utf8,
                                           std::pmr::memory_resource* upstream)
{
    Password password(upstream);
    // Never more units than bytes, so the block is never reallocated while it fills.
    password.m_units.reserve(utf8.size());
    const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8At(text, pos, cp);
        // A length of 0 marks bytes that do not decode; going on would also leave `pos` where it
        // is and loop forever.
        if (len == 0) {
            return std::nullopt;
        }
        pos += len;
        if (cp >= 0x10000) {
            // Above U+FFFF a character takes two units: U+1F600 leaves 0xF600, whose top bits 0x3D
            // give 0xD83D and low ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            password.m_units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10U)));
            password.m_units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FFU)));
        } else {
            password.m_units.push_back(static_cast<char16_t>(cp));
        }
    }
    return password;
}

Password readPassword(const std::filesystem::path& name, const std::atomic<bool>* stop)
{
    // `bytes` only views this buffer, so `content` has to live until the decoding is done.
    SecretBytes content = readPasswordFile(name, kMostPasswordBytes, stop);
    std::span<const std::uint8_t> bytes = content.bytes();
    const auto endsWith = [&bytes](std::string_view tail) {
        return bytes.size() >= tail.size() &&
               std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    // CR LF is tried first, since removing the LF alone would leave the CR in the password. Only
    // one break goes: "abc\n\n" keeps its first LF.
    if (endsWith("\r\n")) {
        bytes = bytes.first(bytes.size() - 2);
    } else if (endsWith("\n")) {
        bytes = bytes.first(bytes.size() - 1);
    }
    std::optional<Password> password = Password::fromUtf8(bytes);
    if (!password) {
        throw ERefused(kPasswordFileNotText);
    }
    // `*password` is an lvalue, so without the move the return would ask for a copy.
    return std::move(*password);
}

} // namespace qandor::core
