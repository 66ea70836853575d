// SPDX-License-Identifier: GPL-3.0-or-later
// The chained substitution cipher's formulas: the mixing bytes and the plain chain.
//
// With E and D the encryption and decryption rows, k(p) the mixing byte and c(-1) = 0:
//   encryption  c(p) = E[c(p-1)][m(p)] XOR k(p)
//   decryption  m(p) = D[c(p-1)][c(p) XOR k(p)]
// Files encrypted by other builds depend on every detail of this, the odd ones included.
#pragma once

#include "core/keys/keyring.h"
#include "core/secrets/arena.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qandor::core {

// The mixing byte for every position. L is the password's length in code units taken modulo 256;
// k(p) = 0 when L = 0 or p mod L = 0, else the low byte of code unit (p mod L) - 1. So positions
// 0, L, 2L, ... stay unmixed and the last code unit never takes part.
class MixSchedule final {
public:
    // The password's bytes go to a block of `arena`, which wipes it when the schedule goes.
    explicit MixSchedule(std::u16string_view pw, SecretArena& arena = secretArena());
    ~MixSchedule() = default;
    MixSchedule(const MixSchedule&) = delete;
    MixSchedule& operator=(const MixSchedule&) = delete;
    MixSchedule(MixSchedule&&) = delete;
    MixSchedule& operator=(MixSchedule&&) = delete;

    // The schedule repeats with this period (1 when L = 0).
    unsigned period() const noexcept { return m_period; }
    // k(p) for p mod period() = phase.
    std::uint8_t atPhase(unsigned phase) const noexcept { return (*m_bytes)[phase]; }
    bool mixesNothing() const noexcept;

private:
    SecretBox<std::array<std::uint8_t, 256>> m_bytes;
    unsigned m_period = 1;
};

} // namespace qandor::core
