// SPDX-License-Identifier: GPL-3.0-or-later
// The fast kernels: lanes of the chain, the search for a merged state, runs of one byte, and
// decryption through precomputed table indexes. The vector kernels live in cipher_x86_64.cpp.
#include "core/cipher/cipher_fast.h"

#include "core/cipher/cipher_kernels.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

namespace qandor::core {

namespace {

using detail::kNoMerge;

// A run of one byte at least this long is encrypted by finding the period of its output.
constexpr std::size_t kRunMin = 512;

// One stretch of the chain whose incoming state is known.
struct Lane {
    std::uint8_t* p = nullptr;
    std::size_t n = 0;
    unsigned phase = 0;
    std::uint8_t state = 0;
    std::size_t more = 0; // bytes a later call goes on with from where this one stops
};

// How the mixing bytes reach a group of lanes: not at all (a password that mixes nothing), the
// same for every lane (lanes at the same phase: one register for all), or one stream per lane.
enum class Mixing { None, Shared, PerLane };

// N chains stepped together: each step waits on a table read, so interleaving independent chains
// keeps the load units busy instead of waiting on one chain's latency. The lanes' pointers and
// states must stay in registers (a spilled state puts a store and a load into its chain), which
// is what keeps N small and the shared mixing stream worth having.
template <unsigned N, Mixing M>
void stepLanes(const FastCipher& cipher, Lane* group, std::size_t steps) noexcept
{
    const std::uint8_t* table = cipher.table();
    const std::uint8_t* shared = cipher.mixFrom(group[0].phase);
    std::array<std::uint8_t*, N> p{};
    std::array<const std::uint8_t*, N> k{};
    std::array<unsigned, N> s{};
    for (unsigned l = 0; l < N; ++l) {
        p[l] = group[l].p;
        k[l] = cipher.mixFrom(group[l].phase);
        s[l] = group[l].state;
    }
    for (std::size_t i = 0; i < steps; ++i) {
        const unsigned mix = M == Mixing::Shared ? shared[i] : 0;
        for (unsigned l = 0; l < N; ++l) {
            unsigned v = table[(unsigned{p[l][i]} << 8U) | s[l]];
            if constexpr (M == Mixing::Shared) {
                v ^= mix;
            } else if constexpr (M == Mixing::PerLane) {
                v ^= k[l][i];
            }
            s[l] = v;
            p[l][i] = static_cast<std::uint8_t>(v);
        }
    }
    for (unsigned l = 0; l < N; ++l) {
        group[l].state = static_cast<std::uint8_t>(s[l]);
    }
}

template <Mixing M>
void stepGroup(const FastCipher& cipher, Lane* group, unsigned count, std::size_t steps) noexcept
{
    switch (count) {
    case 1:
        stepLanes<1, M>(cipher, group, steps);
        break;
    case 2:
        stepLanes<2, M>(cipher, group, steps);
        break;
    case 3:
        stepLanes<3, M>(cipher, group, steps);
        break;
    case 4:
        stepLanes<4, M>(cipher, group, steps);
        break;
    case 5:
        stepLanes<5, M>(cipher, group, steps);
        break;
    case 6:
        stepLanes<6, M>(cipher, group, steps);
        break;
    case 7:
        stepLanes<7, M>(cipher, group, steps);
        break;
    default:
        stepLanes<8, M>(cipher, group, steps);
        break;
    }
}

constexpr unsigned kMaxLanes = 8;

// Steps a group of lanes together as far as the shortest of them goes (and, with mixing, as far
// as the unrolled mixing bytes reach).
void advanceGroup(const FastCipher& cipher, Lane* group, unsigned count) noexcept
{
    std::size_t steps = group[0].n;
    for (unsigned l = 1; l < count; ++l) {
        steps = std::min(steps, group[l].n);
    }
    if (!cipher.mixes()) {
        stepGroup<Mixing::None>(cipher, group, count, steps);
    } else {
        steps = std::min(steps, FastCipher::kStreamChunk);
        const bool samePhase = std::all_of(
            group, group + count, [&](const Lane& lane) { return lane.phase == group[0].phase; });
        if (samePhase) {
            stepGroup<Mixing::Shared>(cipher, group, count, steps);
        } else {
            stepGroup<Mixing::PerLane>(cipher, group, count, steps);
        }
    }
    for (unsigned l = 0; l < count; ++l) {
        group[l].p += steps;
        group[l].n -= steps;
        group[l].phase = static_cast<unsigned>((group[l].phase + steps) % cipher.period());
    }
}

constexpr unsigned kSlots = EncryptJob::kSlots;
constexpr std::size_t kSlotStride = EncryptJob::kSlotStride;

// stepLanes for one lane in each slot, all at the same place in their slots and at the same
// phase: every byte a lane touches lies a constant away from `base`, so the lanes' states are all
// the registers the loop needs besides the table, the mixing bytes and `base` itself. Not inlined:
// inside its caller the compiler spends registers on the caller's values and spills states.
//
// With mixing the loop keeps and stores the table's byte t before the mixing byte k goes in: the
// next index, (m << 8) | (t ^ k), is (m << 8) ^ k ^ t, which the compiler takes for the 8-bit
// value it is, where t ^ k costs every lane a copy and a zero extension. The mixing bytes are
// copied into the slot after the last, so that they too lie a constant away from `base` and need
// no pointer of their own; a pass over the slots then puts them into the stored bytes.
template <Mixing M>
[[gnu::noinline]] void stepSlots(const FastCipher& cipher, std::uint8_t* base,
                                 std::array<unsigned, kSlots>& state, unsigned phase,
                                 std::size_t steps) noexcept
{
    const std::uint8_t* table = cipher.table();
    std::uint8_t* mixing = base + kSlots * kSlotStride;
    if constexpr (M == Mixing::Shared) {
        std::memcpy(mixing, cipher.mixFrom(phase), steps);
    }
    std::array<unsigned, kSlots> t = state;
    unsigned previousMix = 0;
    for (std::size_t i = 0; i < steps; ++i) {
        [&]<std::size_t... L>(std::index_sequence<L...>)
        {
            const auto step = [&](std::size_t l) {
                std::uint8_t& byte = base[l * kSlotStride + i];
                t[l] = table[((unsigned{byte} << 8U) ^ previousMix) ^ t[l]];
                byte = static_cast<std::uint8_t>(t[l]);
            };
            (step(L), ...);
        }
        (std::make_index_sequence<kSlots>{});
        if constexpr (M == Mixing::Shared) {
            previousMix = base[kSlots * kSlotStride + i];
        }
    }
    // No wipe of `t` here, and no index into it that is not a constant: either keeps it in memory
    // through the loop. The caller wipes `state`.
    state = t;
    if constexpr (M == Mixing::Shared) {
        for (std::size_t l = 0; l < kSlots; ++l) {
            std::uint8_t* p = base + l * kSlotStride;
            for (std::size_t i = 0; i < steps; ++i) {
                p[i] ^= mixing[i];
            }
            state[l] ^= previousMix;
        }
        // The copy is password bytes.
        secureWipe(std::as_writable_bytes(std::span(mixing, steps)));
    }
}

// When `lanes` are one in each slot, at the same place and phase, steps them together as far as
// the shortest goes (with mixing, as far as the unrolled mixing bytes reach); false otherwise.
bool advanceSlots(const FastCipher& cipher, std::span<Lane> lanes) noexcept
{
    if (lanes.size() != kSlots) {
        return false;
    }
    const Lane& first = *std::min_element(lanes.begin(), lanes.end(),
                                          [](const Lane& a, const Lane& b) { return a.p < b.p; });
    std::array<Lane*, kSlots> bySlot{};
    std::size_t steps = first.n;
    for (Lane& lane : lanes) {
        const auto distance = static_cast<std::size_t>(lane.p - first.p);
        const std::size_t slot = distance / kSlotStride;
        if (distance % kSlotStride != 0 || slot >= kSlots || bySlot[slot] != nullptr ||
            lane.phase != first.phase) {
            return false;
        }
        bySlot[slot] = &lane;
        steps = std::min(steps, lane.n);
    }
    std::array<unsigned, kSlots> state{};
    for (unsigned l = 0; l < kSlots; ++l) {
        state[l] = bySlot[l]->state;
    }
    if (cipher.mixes()) {
        steps = std::min(steps, FastCipher::kStreamChunk);
        stepSlots<Mixing::Shared>(cipher, first.p, state, first.phase, steps);
    } else {
        stepSlots<Mixing::None>(cipher, first.p, state, first.phase, steps);
    }
    const auto phase = static_cast<unsigned>((first.phase + steps) % cipher.period());
    for (unsigned l = 0; l < kSlots; ++l) {
        Lane& lane = *bySlot[l];
        lane.state = static_cast<std::uint8_t>(state[l]);
        lane.p += steps;
        lane.n -= steps;
        lane.phase = phase;
    }
    secureWipe(std::as_writable_bytes(std::span(state)));
    return true;
}

// Runs every lane to its end, up to `width` at a time; `slots` when the lanes lie in a slotted
// buffer (EncryptJob::layOut), whose lanes may then run together.
void chainLanes(const FastCipher& cipher, std::span<Lane> lanes, unsigned width,
                bool slots = false) noexcept
{
    width = std::clamp(width, 1U, kMaxLanes);
    for (;;) {
        // Finished lanes move behind the live ones; they stay, for the caller to read.
        const auto live =
            std::partition(lanes.begin(), lanes.end(), [](const Lane& lane) { return lane.n > 0; });
        lanes = lanes.first(static_cast<std::size_t>(live - lanes.begin()));
        if (lanes.empty()) {
            return;
        }
        if (slots && advanceSlots(cipher, lanes)) {
            continue;
        }
        for (std::size_t first = 0; first < lanes.size(); first += width) {
            const auto count =
                static_cast<unsigned>(std::min<std::size_t>(width, lanes.size() - first));
            advanceGroup(cipher, lanes.data() + first, count);
        }
    }
}

// The plain chain over one stretch; returns the last ciphertext byte.
std::uint8_t chainOne(const FastCipher& cipher, std::uint8_t* p, std::size_t n, unsigned phase,
                      std::uint8_t state) noexcept
{
    Lane lane{p, n, phase, state};
    chainLanes(cipher, std::span<Lane>(&lane, 1), 1);
    return lane.state;
}

// A run of one repeated byte: the state entering each period of the mixing bytes decides that
// whole period, so once such a state comes back the output repeats and is copied, not computed.
// Within 257 periods some state must come back.
std::uint8_t chainRun(const FastCipher& cipher, std::uint8_t* p, std::size_t n, unsigned phase,
                      std::uint8_t state) noexcept
{
    const std::uint8_t* column = cipher.table() + std::size_t{p[0]} * 256;
    const unsigned period = cipher.period();
    const std::uint8_t* k = cipher.mixFrom(0);
    std::array<std::size_t, 256> seenAt;
    seenAt.fill(kNoMerge);
    std::size_t i = 0;
    for (; i < n; ++i) {
        if ((i % period) == 0) {
            if (seenAt[state] != kNoMerge) {
                break;
            }
            seenAt[state] = i;
        }
        state = static_cast<std::uint8_t>(column[state] ^ k[phase]);
        p[i] = state;
        if (++phase == period) {
            phase = 0;
        }
    }
    const std::size_t from = i == n ? 0 : seenAt[state];
    // Which states came at which positions follows from the key rows.
    secureWipe(std::as_writable_bytes(std::span(seenAt)));
    if (i == n) {
        return state;
    }
    // p[from, i) is one whole period of the output; copy it forward, doubling each time.
    std::size_t filled = i - from;
    while (i < n) {
        const std::size_t length = std::min(filled, n - i);
        std::memcpy(p + i, p + from, length);
        i += length;
        filled += length;
    }
    return p[n - 1];
}

// Length of the run of p[0] at the start of p[0, n), 32 bytes per step: runs of zeros go on for
// megabytes in disk images.
std::size_t runLength(const std::uint8_t* p, std::size_t n) noexcept
{
    constexpr std::uint64_t kEvery = 0x0101010101010101U;
    const std::uint64_t pattern = p[0] * kEvery;
    const auto word = [&](std::size_t at) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + at, sizeof w);
        return w ^ pattern;
    };
    std::size_t i = 0;
    while (i + 32 <= n && (word(i) | word(i + 8) | word(i + 16) | word(i + 24)) == 0) {
        i += 32;
    }
    while (i < n && p[i] == p[0]) {
        ++i;
    }
    return std::max<std::size_t>(i, std::min<std::size_t>(n, 1));
}

// The first run of at least kRunMin equal bytes in p[0, n) as [start, end); start = n when none.
// Such a run covers a whole window [x, x + kRunMin / 2) with x a multiple of kRunMin / 2, so
// only those windows are looked at, and most fail on their second byte.
std::pair<std::size_t, std::size_t> findRun(const std::uint8_t* p, std::size_t n) noexcept
{
    constexpr std::size_t kWindow = kRunMin / 2;
    for (std::size_t x = 0; x + kWindow <= n; x += kWindow) {
        if (runLength(p + x, kWindow) < kWindow) {
            continue;
        }
        std::size_t start = x;
        while (start > 0 && p[start - 1] == p[x]) {
            --start;
        }
        const std::size_t end = x + runLength(p + x, n - x);
        if (end - start >= kRunMin) {
            return {start, end};
        }
    }
    return {n, n};
}

// The plain chain, with long runs of one byte taken by their period.
std::uint8_t chainSequential(const FastCipher& cipher, std::uint8_t* p, std::size_t n,
                             std::uint64_t position, std::uint8_t state,
                             CipherStats* stats) noexcept
{
    std::size_t i = 0;
    std::size_t runBytes = 0;
    while (i < n) {
        auto [start, end] = findRun(p + i, n - i);
        start += i;
        end += i;
        if (start > i) {
            state = chainOne(cipher, p + i, start - i, cipher.phaseOf(position + i), state);
        }
        if (start < n) {
            state =
                chainRun(cipher, p + start, end - start, cipher.phaseOf(position + start), state);
            runBytes += end - start;
        }
        i = std::max(start, end);
    }
    if (stats != nullptr) {
        stats->chainBytes += n;
        stats->runBytes += runBytes;
    }
    return state;
}

// Where the state set of a segment's first bytes shrinks to one state (and that state), or
// kNoMerge.
std::size_t findMerge(const FastCipher& cipher, const std::uint8_t* p, std::size_t length,
                      unsigned phase, const Split& split, std::uint8_t& state) noexcept
{
    const std::size_t bound = std::min(length, split.mergeBound);
    // A stretch of one byte rarely merges, and the plain chain takes it by its period.
    if (bound == 0 || runLength(p, bound) == bound) {
        return kNoMerge;
    }
    return split.vectors && detail::permutesAvailable()
               ? detail::trackVector(cipher, p, bound, phase, state)
               : detail::trackScalar(cipher, p, bound, phase, state);
}

// Runs lanes that start where their segments' state sets merged to their segments' ends.
// `depth` says how far into its segment each lane starts; `slots` as for chainLanes. First every
// lane goes to the same depth (a short way: the sets merge at different places), so that from there
// on all lanes share their mixing bytes.
void chainFromMerges(const FastCipher& cipher, std::span<Lane> lanes, bool slots,
                     std::span<const std::size_t> depth, unsigned width) noexcept
{
    const std::size_t reach = depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        const std::size_t ahead = std::min(lanes[l].n, reach - depth[l]);
        lanes[l].more = lanes[l].n - ahead;
        lanes[l].n = ahead;
    }
    chainLanes(cipher, lanes, width, slots);
    for (Lane& lane : lanes) {
        lane.n = lane.more;
        lane.more = 0;
    }
    chainLanes(cipher, lanes, width, slots);
}

} // namespace

namespace detail {

std::size_t trackScalar(const FastCipher& cipher, const std::uint8_t* p, std::size_t n,
                        unsigned phase, std::uint8_t& merged) noexcept
{
    const std::uint8_t* table = cipher.table();
    const unsigned period = cipher.period();
    const std::uint8_t* k = cipher.mixFrom(0);
    std::array<std::uint8_t, 256> current{};
    std::array<std::uint8_t, 256> next{};
    std::array<std::uint32_t, 256> stamp{};
    // The sets of states are key rows applied to the plaintext.
    const auto wipeStates = [&]() noexcept {
        secureWipe(std::as_writable_bytes(std::span(current)));
        secureWipe(std::as_writable_bytes(std::span(next)));
        secureWipe(std::as_writable_bytes(std::span(stamp)));
    };
    for (unsigned v = 0; v < 256; ++v) {
        current[v] = static_cast<std::uint8_t>(v);
    }
    unsigned count = 256;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* column = table + std::size_t{p[i]} * 256;
        const std::uint8_t mix = k[phase];
        const auto mark = static_cast<std::uint32_t>(i + 1);
        unsigned kept = 0;
        for (unsigned j = 0; j < count; ++j) {
            const auto v = static_cast<std::uint8_t>(column[current[j]] ^ mix);
            if (stamp[v] != mark) {
                stamp[v] = mark;
                next[kept++] = v;
            }
        }
        if (kept == 1) {
            merged = next[0];
            wipeStates();
            return i;
        }
        std::swap(current, next);
        count = kept;
        if (++phase == period) {
            phase = 0;
        }
    }
    wipeStates();
    return kNoMerge;
}

// The table indexes are made first (they need the ciphertext the chunk overwrites), in a loop the
// compiler vectorises, then one read each.
std::uint8_t decryptScalar(const std::uint8_t* table, std::uint8_t* p, std::size_t n,
                           const std::uint8_t* k, std::uint8_t before) noexcept
{
    std::array<std::uint16_t, FastCipher::kStreamChunk> index;
    index[0] = static_cast<std::uint16_t>((unsigned{before} << 8U) | (p[0] ^ k[0]));
    for (std::size_t j = 1; j < n; ++j) {
        index[j] = static_cast<std::uint16_t>((unsigned{p[j - 1]} << 8U) | (p[j] ^ k[j]));
    }
    const std::uint8_t last = p[n - 1];
    for (std::size_t j = 0; j < n; ++j) {
        p[j] = table[index[j]];
    }
    // Each index holds a ciphertext byte XOR its password byte: with the ciphertext, the password.
    secureWipe(std::as_writable_bytes(std::span(index.data(), n)));
    return last;
}

} // namespace detail

FastCipher::FastCipher(const Keyring& key, Direction direction, const MixSchedule& mix,
                       SecretArena& arena)
    : m_direction(direction), m_mixes(!mix.mixesNothing()),
      m_table(kKeyringSize, 0, SecretAllocator<std::uint8_t>(arena)),
      m_stream(256 + kStreamChunk, 0, SecretAllocator<std::uint8_t>(arena))
{
    // Mixing bytes that are all zero change nothing; a period of 1 then keeps every kernel on
    // its shortest path.
    m_period = m_mixes ? mix.period() : 1;
    if (direction == Direction::Encrypt) {
        for (std::size_t c = 0; c < 256; ++c) {
            for (std::size_t m = 0; m < 256; ++m) {
                m_table[m * 256 + c] = key[c * kRowSize + m];
            }
        }
    } else {
        std::copy(key.begin(), key.end(), m_table.begin());
    }
    for (std::size_t i = 0; i < m_stream.size(); ++i) {
        m_stream[i] = m_mixes ? mix.atPhase(static_cast<unsigned>(i % m_period)) : 0;
    }
}

void EncryptJob::setUp(std::span<std::uint8_t> data, std::uint64_t offset, const Split& split)
{
    m_data = data;
    m_offset = offset;
    m_split = split;
    m_split.lanes = std::clamp(split.lanes, 1U, kMaxLanes);
}

void EncryptJob::reset(std::span<std::uint8_t> data, std::uint64_t offset, const Split& split,
                       unsigned period)
{
    setUp(data, offset, split);
    m_perPart = m_split.lanes;
    m_pieces[0] = data;
    m_pieceCount = 1;
    const std::size_t n = data.size();
    const std::size_t most = std::size_t{std::max(split.parts, 1U)} * m_split.lanes;
    const std::size_t count =
        n == 0 ? 0
               : std::clamp<std::size_t>(n / std::max<std::size_t>(split.minSegment, 1), 1, most);
    // Segments start a whole number of mixing periods apart, so lanes that have gone equally far
    // into their segments share their mixing bytes.
    const std::size_t unit = std::max(period, 1U);
    m_segments.clear();
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t begin = j * n / count / unit * unit;
        if (m_segments.empty() || begin > m_segments.back().begin) {
            m_segments.push_back(Segment{begin, n, n, begin});
            if (m_segments.size() > 1) {
                m_segments[m_segments.size() - 2].end = begin;
                m_segments[m_segments.size() - 2].mergedAt = begin;
            }
        }
    }
    m_parts = static_cast<unsigned>((m_segments.size() + m_perPart - 1) / m_perPart);
}

std::span<const std::span<std::uint8_t>> EncryptJob::layOut(std::span<std::uint8_t> storage,
                                                            std::size_t size, std::uint64_t offset,
                                                            const Split& split, unsigned period)
{
    assert(size <= storage.size());
    const std::size_t unit = std::max(period, 1U);
    // Every slot but the last holds the same whole number of periods; the last, the rest.
    const std::size_t slot = size / kSlots / unit * unit;
    const std::size_t last = size - (kSlots - 1) * slot;
    if (split.minSlot == 0 || slot < split.minSlot || last > kSlotStride ||
        storage.size() < kSlottedStorage) {
        reset(storage.first(size), offset, split, period);
        return std::span(m_pieces.data(), m_pieceCount);
    }
    setUp(storage, offset, split);
    m_perPart = kSlots;
    m_segments.clear();
    for (unsigned l = 0; l < kSlots; ++l) {
        const std::size_t begin = l * kSlotStride;
        const std::size_t end = begin + (l + 1 == kSlots ? last : slot);
        m_segments.push_back(Segment{begin, end, end, l * slot});
        m_pieces[l] = storage.subspan(begin, end - begin);
    }
    m_pieceCount = kSlots;
    m_parts = 1;
    return std::span(m_pieces.data(), m_pieceCount);
}

void EncryptJob::runPart(const FastCipher& cipher, unsigned part, CipherStats* stats)
{
    assert(part < m_parts);
    const std::size_t first = std::size_t{part} * m_perPart;
    const std::size_t last = std::min(first + m_perPart, m_segments.size());
    std::array<Lane, std::max(kMaxLanes, kSlots)> lanes{};
    std::array<std::size_t, std::max(kMaxLanes, kSlots)>
        depth{}; // how far into its segment each lane starts
    std::size_t merged = 0;
    std::uint64_t steps = 0;
    for (std::size_t j = first; j < last; ++j) {
        Segment& segment = m_segments[j];
        std::uint8_t* p = m_data.data() + segment.begin;
        std::uint8_t state = 0;
        const std::size_t at =
            findMerge(cipher, p, segment.end - segment.begin,
                      cipher.phaseOf(m_offset + segment.position), m_split, state);
        if (at == kNoMerge) {
            segment.mergedAt = segment.end;
            continue;
        }
        // From the merge on the segment's output needs nothing from before it.
        segment.mergedAt = segment.begin + at;
        p[at] = state;
        const std::size_t after = segment.mergedAt + 1;
        lanes[merged] = Lane{m_data.data() + after, segment.end - after,
                             cipher.phaseOf(m_offset + segment.position + at + 1), state};
        depth[merged] = at + 1;
        ++merged;
        steps += at + 1;
    }
    chainFromMerges(cipher, std::span<Lane>(lanes.data(), merged), slotted(),
                    std::span<const std::size_t>(depth.data(), merged), m_split.lanes);
    if (stats != nullptr) {
        stats->segments += last - first;
        stats->merged += merged;
        stats->mergeSteps += steps;
    }
}

std::uint8_t EncryptJob::finish(const FastCipher& cipher, std::uint8_t previous, CipherStats* stats)
{
    WipedVector<Lane> fixes(WipingAllocator<Lane>(m_segments.get_allocator()));
    fixes.reserve(m_segments.size());
    std::uint8_t state = previous;
    for (const Segment& segment : m_segments) {
        std::uint8_t* p = m_data.data() + segment.begin;
        const unsigned phase = cipher.phaseOf(m_offset + segment.position);
        if (segment.mergedAt == segment.end) {
            state = chainSequential(cipher, p, segment.end - segment.begin,
                                    m_offset + segment.position, state, stats);
        } else {
            // The stretch before the merge only needs the state coming in; its own last byte
            // is already known, so the next segment need not wait for it.
            if (segment.mergedAt > segment.begin) {
                fixes.push_back(Lane{p, segment.mergedAt - segment.begin, phase, state});
            }
            state = m_data[segment.end - 1];
        }
    }
    chainLanes(cipher, fixes, m_split.lanes, slotted());
    return state;
}

void DecryptJob::reset(std::span<std::uint8_t> data, std::uint64_t offset, std::uint8_t previous,
                       unsigned parts, bool vectors)
{
    m_vectors = vectors;
    m_data = data;
    m_offset = offset;
    const std::size_t count = data.empty() ? 0 : std::clamp<std::size_t>(parts, 1, data.size());
    m_before.resize(count);
    for (unsigned part = 0; part < count; ++part) {
        m_before[part] = part == 0 ? previous : data[partBegin(part) - 1];
    }
}

std::size_t DecryptJob::partBegin(unsigned part) const noexcept
{
    return std::size_t{part} * m_data.size() / m_before.size();
}

void DecryptJob::runPart(const FastCipher& cipher, unsigned part) const
{
    const std::size_t begin = partBegin(part);
    const std::size_t end = part + 1 == parts() ? m_data.size() : partBegin(part + 1);
    const bool vectors = m_vectors && vectorsAvailable();
    std::uint8_t before = m_before[part];
    for (std::size_t i = begin; i < end;) {
        const std::size_t n = std::min(end - i, FastCipher::kStreamChunk);
        std::uint8_t* p = m_data.data() + i;
        const std::uint8_t* k = cipher.mixFrom(cipher.phaseOf(m_offset + i));
        before = vectors ? detail::decryptVector(cipher.table(), p, n, k, before)
                         : detail::decryptScalar(cipher.table(), p, n, k, before);
        i += n;
    }
}

} // namespace qandor::core
