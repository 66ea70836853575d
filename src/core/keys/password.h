// SPDX-License-Identifier: GPL-3.0-or-later
// The password a command runs with, from the reader that takes it to the cipher that uses it.
#pragma once

#include "core/secrets/arena.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace qandor::core {

// UTF-16 code units in a block of their own in the secrets' arena, never inside the object: a
// std::u16string keeps up to 7 units in a buffer within itself, which a move copies and leaves
// behind. Here a move hands the block over, and the arena wipes every block as it comes back.
// Not copyable, so no copy escapes its owner.
class Password final {
public:
    // `arena`: the process's by default; tests pass one of their own to count its blocks.
    explicit Password(SecretArena& arena = secretArena()) noexcept
        : m_units(SecretAllocator<char16_t>(arena))
    {}
    explicit Password(std::u16string_view units, SecretArena& arena = secretArena());
    Password(Password&&) noexcept = default;
    Password& operator=(Password&&) noexcept = default;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    ~Password() = default;
    // Takes a copy of `units` in a fresh block; the old block is wiped and freed.
    Password& operator=(std::u16string_view units);

    std::u16string_view units() const noexcept { return {m_units.data(), m_units.size()}; }
    // As a view, like a std::u16string, for the cipher and the tests' reference.
    operator std::u16string_view() const noexcept // NOLINT(google-explicit-constructor)
    {
        return units();
    }
    bool empty() const noexcept { return m_units.empty(); }
    std::size_t size() const noexcept { return m_units.size(); }
    // Wipes the units and frees their block.
    void clear() noexcept;

    // Strict UTF-8 (as core::utf8ToUtf16) decoded straight into the password's own block;
    // nullopt when the bytes are not UTF-8 text.
    static std::optional<Password> fromUtf8(std::span<const std::uint8_t> utf8,
                                            SecretArena& arena = secretArena());
    // UTF-16 in the byte order given, every surrogate paired; nullopt when the bytes are not such
    // text (an odd count, or a surrogate alone).
    static std::optional<Password> fromUtf16(std::span<const std::uint8_t> utf16, bool bigEndian,
                                             SecretArena& arena = secretArena());

    friend bool operator==(const Password& a, std::u16string_view b) noexcept
    {
        return a.units() == b;
    }

private:
    SecretVector<char16_t> m_units;
};

// The one reader of password files for every tool: the whole file whatever its kind (at most
// kMostPasswordBytes, else ERefused PasswordFileTooLong), without its final line break (LF or
// CR LF, which editors and `echo` add and nobody types). The text is UTF-8, without the byte order
// mark some editors put first (Notepad before 2019); or UTF-16, little or big endian, after its
// byte order mark (Notepad's "Unicode"). Anything else is ERefused PasswordFileNotText. A signal
// that sets `stop` while it waits raises ECancelled.
Password readPassword(const std::filesystem::path& name, const std::atomic<bool>* stop = nullptr);

} // namespace qandor::core
