// Wiping secrets: the one way the program overwrites memory that held key rows, a password,
// plaintext or ciphertext. One implementation per platform, chosen by the build.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qandor::core {

// Overwrites `bytes` with zeros in a way the optimiser may not drop, even when the memory is
// freed right after.
void secureWipe(std::span<std::uint8_t> bytes) noexcept;

// Wipes a password held in a string and empties it. A short text lives inside the string object,
// where a move or a shorter assignment leaves old units behind its end: the whole capacity is
// wiped (resizing within it never allocates).
inline void secureWipe(std::u16string& text) noexcept
{
    text.resize(text.capacity());
    const std::span<std::byte> units = std::as_writable_bytes(std::span<char16_t>(text));
    secureWipe({reinterpret_cast<std::uint8_t*>(units.data()), units.size()});
    text.clear();
}

} // namespace qandor::core
