// SPDX-License-Identifier: GPL-3.0-or-later
// The cipher's formulas, over buffers in memory.
#include "core/cipher/cipher.h"

#include <cstddef>

namespace qandor::core {

MixSchedule::MixSchedule(std::u16string_view pw, SecretArena& arena) : m_bytes(arena)
{
    // The length is kept in one byte, so it counts modulo 256: 256 code units mix nothing.
    const auto length = static_cast<unsigned>(pw.size() % 256);
    if (length == 0) {
        return;
    }
    m_period = length;
    for (unsigned r = 1; r < length; ++r) {
        (*m_bytes)[r] = static_cast<std::uint8_t>(pw[r - 1] & 0xFFU);
    }
}

bool MixSchedule::mixesNothing() const noexcept
{
    for (unsigned phase = 0; phase < m_period; ++phase) {
        if ((*m_bytes)[phase] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace qandor::core
