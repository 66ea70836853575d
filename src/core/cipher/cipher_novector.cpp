// SPDX-License-Identifier: GPL-3.0-or-later
// The vector kernels where the build knows no vector instructions for the CPU: there are none,
// and the scalar kernels do all the work.
#include "core/cipher/cipher_kernels.h"

namespace qandor::core {

bool vectorsAvailable() noexcept
{
    return false;
}

namespace detail {

bool permutesAvailable() noexcept
{
    return false;
}

std::size_t trackVector(const FastCipher& cipher, const std::uint8_t* p, std::size_t n,
                        unsigned phase, std::uint8_t& merged) noexcept
{
    return trackScalar(cipher, p, n, phase, merged);
}

std::uint8_t decryptVector(const std::uint8_t* table, std::uint8_t* p, std::size_t n,
                           const std::uint8_t* k, std::uint8_t before) noexcept
{
    return decryptScalar(table, p, n, k, before);
}

} // namespace detail
} // namespace qandor::core
