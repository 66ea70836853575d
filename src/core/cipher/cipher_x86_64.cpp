// SPDX-License-Identifier: GPL-3.0-or-later
// The vector kernels of x86-64: decryption with SSE2, which every x86-64 CPU has, and the search
// for a merged state through AVX-512 byte permutes, which carry their own target so that the rest
// of the program runs on any x86-64 CPU; callers check permutesAvailable() first.
#include "core/cipher/cipher_kernels.h"

#include <algorithm>
#include <array>
#include <numeric>

// GCC 12's AVX-512 intrinsics start from deliberately undefined registers and then warn about it.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#define QANDOR_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace qandor::core {

bool vectorsAvailable() noexcept
{
    return true;
}

namespace detail {

namespace {

// A column of the transposed table, mixed with k, in four registers. step() takes 64 possible
// states one byte on: two 128-byte permutes, and the top bit of each state picks between them.
struct Column {
    __m512i t0, t1, t2, t3;

    QANDOR_PERMUTES Column(const std::uint8_t* c, std::uint8_t mix)
    {
        const __m512i k = _mm512_set1_epi8(static_cast<char>(mix));
        t0 = _mm512_xor_si512(_mm512_loadu_si512(c), k);
        t1 = _mm512_xor_si512(_mm512_loadu_si512(c + 64), k);
        t2 = _mm512_xor_si512(_mm512_loadu_si512(c + 128), k);
        t3 = _mm512_xor_si512(_mm512_loadu_si512(c + 192), k);
    }

    QANDOR_PERMUTES __m512i step(__m512i states) const
    {
        const __m512i low = _mm512_permutex2var_epi8(t0, states, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, states, t3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(states), low, high);
    }
};

// How many bytes the states are stepped between two looks at whether they merged.
constexpr std::size_t kCheckEvery = 8;

// Steps every register of possible states over p[from, to); returns the phase after p[to - 1].
// Inlined into its callers, so the registers stay registers.
template <unsigned Count>
QANDOR_PERMUTES inline unsigned stepStates(__m512i (&states)[Count], const FastCipher& cipher,
                                           const std::uint8_t* p, std::size_t from, std::size_t to,
                                           unsigned phase) noexcept
{
    const std::uint8_t* table = cipher.table();
    const std::uint8_t* k = cipher.mixFrom(0);
    const unsigned period = cipher.period();
    for (std::size_t i = from; i < to; ++i) {
        const Column column(table + std::size_t{p[i]} * 256, k[phase]);
        phase = phase + 1 == period ? 0 : phase + 1;
        for (__m512i& s : states) {
            s = column.step(s);
        }
    }
    return phase;
}

// The number of distinct values among `states`; the first 64 of them go to `kept`.
unsigned distinctStates(const std::array<std::uint8_t, 256>& states,
                        std::array<std::uint8_t, 64>& kept) noexcept
{
    std::array<bool, 256> seen{};
    unsigned distinct = 0;
    for (const std::uint8_t v : states) {
        if (!seen[v]) {
            seen[v] = true;
            if (distinct < kept.size()) {
                kept[distinct] = v;
            }
            ++distinct;
        }
    }
    // Which states are left follows from the key rows and the plaintext.
    secureWipe(std::as_writable_bytes(std::span(seen)));
    return distinct;
}

// The second stage of trackVector: at most 64 distinct states left, in one register, from p[i].
QANDOR_PERMUTES std::size_t trackOneRegister(const FastCipher& cipher, const std::uint8_t* p,
                                             std::size_t i, std::size_t n, unsigned phase,
                                             const std::array<std::uint8_t, 64>& kept,
                                             std::uint8_t& merged) noexcept
{
    __m512i states[1] = {_mm512_loadu_si512(kept.data())};
    while (i < n) {
        const std::size_t stop = std::min(n, i + kCheckEvery);
        phase = stepStates(states, cipher, p, i, stop, phase);
        i = stop;
        const __m512i first = _mm512_broadcastb_epi8(_mm512_castsi512_si128(states[0]));
        if (_mm512_cmpeq_epi8_mask(states[0], first) == ~__mmask64{0}) {
            merged =
                static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(states[0])));
            secureWipe(std::as_writable_bytes(std::span(states)));
            return i - 1;
        }
    }
    secureWipe(std::as_writable_bytes(std::span(states)));
    return kNoMerge;
}

// The table index of each byte, (ciphertext before << 8) | (ciphertext ^ mixing byte), as the
// 16-bit lanes of two registers for 16 bytes: the two bytes interleaved.
struct Indexes {
    __m128i low, high;
};

inline Indexes indexesOf(__m128i block, __m128i blockBefore, __m128i mix)
{
    const __m128i before = _mm_or_si128(_mm_slli_si128(block, 1), _mm_srli_si128(blockBefore, 15));
    const __m128i mixed = _mm_xor_si128(block, mix);
    return {_mm_unpacklo_epi8(mixed, before), _mm_unpackhi_epi8(mixed, before)};
}

// Reads the table at the eight indexes of `eight` into out[0, 8), taking them from the register
// four at a time.
[[gnu::always_inline]] inline void lookUpEight(const std::uint8_t* table, __m128i eight,
                                               std::uint8_t* out)
{
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eight));
    const auto high =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(eight, eight)));
    for (unsigned q = 0; q < 4; ++q) {
        out[q] = table[(low >> (16 * q)) & 0xFFFFU];
        out[q + 4] = table[(high >> (16 * q)) & 0xFFFFU];
    }
}

} // namespace

// The same as decryptScalar, with the indexes made 16 at a time and taken from the registers four
// at a time: no array holds them, so none needs wiping, and the table reads do not wait on each
// other. Faster here than AVX-512 gathers, which read the table 16 bytes per instruction but
// wait far longer for them.
std::uint8_t decryptVector(const std::uint8_t* table, std::uint8_t* p, std::size_t n,
                           const std::uint8_t* k, std::uint8_t before) noexcept
{
    __m128i blockBefore = _mm_slli_si128(_mm_cvtsi32_si128(before), 15);
    std::size_t j = 0;
    // 64 bytes at a time, all loaded before any is stored (the stores overwrite the ciphertext).
    for (; j + 64 <= n; j += 64) {
        const auto* in = reinterpret_cast<const __m128i*>(p + j);
        const auto* mix = reinterpret_cast<const __m128i*>(k + j);
        const __m128i b0 = _mm_loadu_si128(in);
        const __m128i b1 = _mm_loadu_si128(in + 1);
        const __m128i b2 = _mm_loadu_si128(in + 2);
        const __m128i b3 = _mm_loadu_si128(in + 3);
        const Indexes i0 = indexesOf(b0, blockBefore, _mm_loadu_si128(mix));
        const Indexes i1 = indexesOf(b1, b0, _mm_loadu_si128(mix + 1));
        const Indexes i2 = indexesOf(b2, b1, _mm_loadu_si128(mix + 2));
        const Indexes i3 = indexesOf(b3, b2, _mm_loadu_si128(mix + 3));
        blockBefore = b3;
        std::uint8_t* out = p + j;
        lookUpEight(table, i0.low, out);
        lookUpEight(table, i0.high, out + 8);
        lookUpEight(table, i1.low, out + 16);
        lookUpEight(table, i1.high, out + 24);
        lookUpEight(table, i2.low, out + 32);
        lookUpEight(table, i2.high, out + 40);
        lookUpEight(table, i3.low, out + 48);
        lookUpEight(table, i3.high, out + 56);
    }
    if (j > 0) {
        before = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(blockBefore, 15)));
    }
    return j < n ? decryptScalar(table, p + j, n - j, k + j, before) : before;
}

bool permutesAvailable() noexcept
{
    static const bool available =
        __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
    return available;
}

// trackScalar with AVX-512 VBMI permutes: all 256 states in four registers until at most 64
// distinct ones are left, then one register. The merge is looked for every 8 bytes, so the
// index returned may lie a few bytes past the first one at which the set was one state; from
// any such index on the output is fixed all the same.
QANDOR_PERMUTES std::size_t trackVector(const FastCipher& cipher, const std::uint8_t* p,
                                        std::size_t n, unsigned phase,
                                        std::uint8_t& merged) noexcept
{
    alignas(64) std::array<std::uint8_t, 256> values{};
    std::iota(values.begin(), values.end(), std::uint8_t{0});
    __m512i states[4] = {_mm512_load_si512(values.data()), _mm512_load_si512(values.data() + 64),
                         _mm512_load_si512(values.data() + 128),
                         _mm512_load_si512(values.data() + 192)};
    std::array<std::uint8_t, 64> kept{};
    std::size_t i = 0;
    unsigned distinct = 256;
    // The states are key rows applied to the plaintext.
    const auto wipeStates = [&]() noexcept {
        secureWipe(std::as_writable_bytes(std::span(states)));
        secureWipe(std::as_writable_bytes(std::span(values)));
        secureWipe(std::as_writable_bytes(std::span(kept)));
    };
    while (i < n && distinct > 64) {
        const std::size_t stop = std::min(n, i + kCheckEvery);
        phase = stepStates(states, cipher, p, i, stop, phase);
        i = stop;
        for (unsigned r = 0; r < 4; ++r) {
            _mm512_store_si512(values.data() + std::size_t{64} * r, states[r]);
        }
        distinct = distinctStates(values, kept);
        if (distinct == 1) {
            merged = kept[0];
            wipeStates();
            return i - 1;
        }
    }
    if (i == n) {
        wipeStates();
        return kNoMerge;
    }
    // Repeating a state changes nothing but fills the register.
    std::fill(kept.begin() + distinct, kept.end(), kept[0]);
    const std::size_t at = trackOneRegister(cipher, p, i, n, phase, kept, merged);
    wipeStates();
    return at;
}

} // namespace detail
} // namespace qandor::core
