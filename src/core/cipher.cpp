// The cipher's formulas, over buffers in memory.
#include "core/cipher.h"

#include <cstddef>

namespace qandor::core {

MixSchedule::MixSchedule(std::u16string_view pw) noexcept
{
    // The length is kept in one byte, so it counts modulo 256: 256 code units mix nothing.
    const auto length = static_cast<unsigned>(pw.size() % 256);
    // Returning here keeps the period at 1, so a later offset % period never divides by zero.
    if (length == 0) {
        return;
    }
    m_period = length;
    // Three units "abc" give period 3 and bytes 0, 'a', 'b'; 257 units give period 1 and no
    // mixing.
    for (unsigned r = 1; r < length; ++r) {
        m_bytes[r] = static_cast<std::uint8_t>(pw[r - 1] & 0xFFU);
    }
}

bool MixSchedule::mixesNothing() const noexcept
{
    for (unsigned phase = 0; phase < m_period; ++phase) {
        if (m_bytes[phase] != 0) {
            return false;
        }
    }
    return true;
}

// To continue a stream, pass the returned byte as `previous` with the advanced offset; `out` must
// hold at least in.size() bytes.
std::uint8_t encryptBlock(const Keyring& key, const MixSchedule& mix, std::uint64_t offset,
                          std::uint8_t previous, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> out) noexcept
{
    const unsigned period = mix.period();
    auto phase = static_cast<unsigned>(offset % period);
    std::uint8_t c = previous;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The mixed byte, not the bare table value, selects the next row.
        c = static_cast<std::uint8_t>(key[std::size_t{c} * kRowSize + in[i]] ^ mix.atPhase(phase));
        out[i] = c;
        if (++phase == period) {
            phase = 0;
        }
    }
    return c;
}

} // namespace qandor::core
