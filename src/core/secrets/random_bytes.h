// SPDX-License-Identifier: GPL-3.0-or-later
// Random bytes drawn a block at a time, and the one unbiased bounded draw: key rows and generated
// passwords both take their choices from it.
#pragma once

#include "core/secrets/system_random.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace qandor::core {

// Fills its argument with random bytes.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

// Random bytes drawn from a source a block at a time. The block is wiped when the object goes.
class RandomBytes final {
public:
    explicit RandomBytes(RandomSource source = systemRandom);
    ~RandomBytes();
    RandomBytes(const RandomBytes&) = delete;
    RandomBytes& operator=(const RandomBytes&) = delete;

    std::uint8_t next();
    // A uniform value in 0 .. bound-1 for 1 <= bound <= 256. Bytes at or past the largest multiple
    // of `bound` are drawn again: taking them modulo `bound` would favour the small values.
    std::uint8_t below(unsigned bound);

private:
    RandomSource m_source;
    std::array<std::uint8_t, 4096> m_block{};
    std::size_t m_used = m_block.size();
};

} // namespace qandor::core
