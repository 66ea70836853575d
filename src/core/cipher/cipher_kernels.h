// SPDX-License-Identifier: GPL-3.0-or-later
// The kernels shared by the portable code (cipher_fast.cpp) and the vector kernels of this CPU
// family: cipher_x86_64.cpp on x86-64, cipher_novector.cpp elsewhere (chosen by the build).
#pragma once

#include "core/cipher/cipher_fast.h"

#include <cstddef>
#include <cstdint>

namespace qandor::core::detail {

// What a search for a merged state returns when the set did not shrink to one state.
inline constexpr std::size_t kNoMerge = static_cast<std::size_t>(-1);

// Follows the set of every state the chain may be in before p[0]. Returns the index at which it
// has shrunk to one state (and that state), or kNoMerge when it has not within n bytes.
std::size_t trackScalar(const FastCipher& cipher, const std::uint8_t* p, std::size_t n,
                        unsigned phase, std::uint8_t& merged) noexcept;

// Decrypts p[0, n) in place, n at most FastCipher::kStreamChunk; `before` is the ciphertext
// byte before p[0], k the mixing bytes from p[0] on. Returns the last ciphertext byte.
std::uint8_t decryptScalar(const std::uint8_t* table, std::uint8_t* p, std::size_t n,
                           const std::uint8_t* k, std::uint8_t before) noexcept;

// The vector twins of the two above, with the same results. Called only where the CPU has the
// instructions: trackVector when permutesAvailable(), decryptVector when vectorsAvailable().
bool permutesAvailable() noexcept;
std::size_t trackVector(const FastCipher& cipher, const std::uint8_t* p, std::size_t n,
                        unsigned phase, std::uint8_t& merged) noexcept;
std::uint8_t decryptVector(const std::uint8_t* table, std::uint8_t* p, std::size_t n,
                           const std::uint8_t* k, std::uint8_t before) noexcept;

} // namespace qandor::core::detail
