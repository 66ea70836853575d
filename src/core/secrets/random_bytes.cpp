// SPDX-License-Identifier: GPL-3.0-or-later
// Random bytes a block at a time, and unbiased draws below a bound.
#include "core/secrets/random_bytes.h"

#include "core/secrets/wipe.h"

#include <cassert>
#include <utility>

namespace qandor::core {

RandomBytes::RandomBytes(RandomSource source) : m_source(std::move(source)) {}

RandomBytes::~RandomBytes()
{
    secureWipe(m_block);
}

std::uint8_t RandomBytes::next()
{
    if (m_used == m_block.size()) {
        m_source(m_block);
        m_used = 0;
    }
    return m_block[m_used++];
}

std::uint8_t RandomBytes::below(unsigned bound)
{
    assert(bound >= 1 && bound <= 256);
    const unsigned limit = 256 - 256 % bound;
    for (;;) {
        const unsigned b = next();
        if (b < limit) {
            return static_cast<std::uint8_t>(b % bound);
        }
    }
}

} // namespace qandor::core
