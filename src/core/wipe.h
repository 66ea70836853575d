// Wiping secrets: the one way the program overwrites memory that held key rows, a password,
// plaintext or ciphertext. One implementation per platform, chosen by the build.
#pragma once

#include <cstdint>
#include <span>

namespace qandor::core {

// Overwrites `bytes` with zeros in a way the optimiser may not drop, even when the memory is
// freed right after.
void secureWipe(std::span<std::uint8_t> bytes) noexcept;

} // namespace qandor::core
