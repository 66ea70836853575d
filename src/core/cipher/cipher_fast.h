// SPDX-License-Identifier: GPL-3.0-or-later
// The cipher's formulas at speed: buffers split into segments that several threads, and several
// independent lanes inside each thread, work on at once. Byte for byte the same as the plain
// chain of cipher.h.
//
// Decryption needs only the ciphertext, so any split works. Encryption is one dependency chain;
// each segment finds its own starting point by following the set of every state the chain could
// be in when it enters the segment. With a usual key that set shrinks to one state after a few
// hundred bytes, and from there the segment's output no longer depends on what came before; only
// the short stretch before that point waits for the previous segment. A segment whose set does
// not shrink to one within a bound (a run of one repeated byte, a key whose rows are a Latin
// square) is encrypted by the plain chain once the byte before it is known; within it, a long run
// of one byte is taken by the period its output falls into, at the speed of a copy.
#pragma once

#include "core/cipher/cipher.h"
#include "core/secrets/arena.h"
#include "core/secrets/wiped_memory.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>

namespace qandor::core {

// How often each case of the encryption's segments occurred.
struct CipherStats {
    std::atomic<std::uint64_t> segments{0};   // segments encrypted
    std::atomic<std::uint64_t> merged{0};     // ... whose state set shrank to one
    std::atomic<std::uint64_t> mergeSteps{0}; // bytes followed until those sets shrank
    std::atomic<std::uint64_t> chainBytes{0}; // bytes left to the plain chain (no merge)
    std::atomic<std::uint64_t> runBytes{0};   // ... of which runs of one byte, done by period
};

// How one buffer is split. The routines' defaults; tests and the fuzzer try others.
struct Split {
    unsigned parts = 1;            // units of work a buffer is cut into (at most this many); the
                                   // scheduler keeps one, since a buffer is one thread's
    unsigned lanes = 7;            // segments one thread steps at once, interleaved
    std::size_t minSegment = 8192; // shortest segment (but for a shorter buffer's only one), so
                                   // the search for a merge pays off
    std::size_t mergeBound = 4096; // bytes a state set is followed before giving up on it
    std::size_t minSlot = 16384;   // an encryption's stretch is laid out in slots (see
                                   // EncryptJob::layOut) when each gets this much; 0: never
    bool vectors = true;           // use the CPU's vector instructions where it has them
};

// True when this CPU has the vector instructions the kernels can use (checked at run time).
bool vectorsAvailable() noexcept;

// Tables and mixing bytes laid out for the fast kernels; read-only once built, shared by threads.
// Both are key material, so both live in the secrets' arena.
class FastCipher final {
public:
    FastCipher(const Keyring& key, Direction direction, const MixSchedule& mix,
               SecretArena& arena = secretArena());
    ~FastCipher() = default;
    FastCipher(const FastCipher&) = delete;
    FastCipher& operator=(const FastCipher&) = delete;

    Direction direction() const noexcept { return m_direction; }
    unsigned period() const noexcept { return m_period; }
    bool mixes() const noexcept { return m_mixes; }
    // For encryption the rows are transposed: column m of E is row m here, so one step of the
    // chain from state c on byte m reads table()[m * 256 + c].
    const std::uint8_t* table() const noexcept { return m_table.data(); }
    // k(p) for p = phase, phase + 1, ... up to kStreamChunk bytes on: the schedule unrolled.
    const std::uint8_t* mixFrom(unsigned phase) const noexcept { return m_stream.data() + phase; }
    unsigned phaseOf(std::uint64_t position) const noexcept
    {
        return static_cast<unsigned>(position % m_period);
    }

    static constexpr std::size_t kStreamChunk = 4096;

private:
    Direction m_direction;
    unsigned m_period = 1;
    bool m_mixes = false;
    SecretByteVector m_table;
    SecretByteVector m_stream;
};

// One buffer of an encryption, encrypted in place. reset() or layOut(), then runPart() for every
// part (from any threads, at the same time), then finish() with the ciphertext byte before the
// buffer.
class EncryptJob final {
public:
    // A long stretch is laid out in kSlots slots kSlotStride bytes apart, a segment in each, so
    // that the lanes stepping them lie at distances the compiler knows: they then need no pointer
    // register each, and ten lanes fit the registers where seven free-standing ones did not. The
    // slots start a whole number of mixing periods apart in the stretch, so the lanes also share
    // their mixing bytes. The stride holds a tenth of kBufferSize plus the periods' remainders,
    // and is no multiple of 4 KiB, so that the lanes' bytes do not crowd into the same cache sets.
    static constexpr unsigned kSlots = 10;
    static constexpr std::size_t kSlotStride = 107200;
    // One slot more holds a copy of the mixing bytes at the same distance as the lanes' bytes.
    static constexpr std::size_t kSlottedStorage = (kSlots + 1) * kSlotStride;

    // Its scratch (where the state sets merged, the bytes carried between stretches) comes from
    // `memory` and is wiped before it goes back.
    explicit EncryptJob(std::pmr::memory_resource* memory = std::pmr::new_delete_resource())
        : m_segments(WipingAllocator<Segment>(memory))
    {}
    // `period` is the mixing schedule's (FastCipher::period()).
    void reset(std::span<std::uint8_t> data, std::uint64_t offset, const Split& split,
               unsigned period);
    // As reset() for the `size` bytes of the stretch at `offset`, placed in `storage` in slots
    // where the stretch is long enough (split.minSlot) and storage and stride hold it, else at
    // its start. Returns where the stretch's bytes lie, in its order: the caller reads them into
    // these pieces and, after finish(), writes them from there.
    std::span<const std::span<std::uint8_t>> layOut(std::span<std::uint8_t> storage,
                                                    std::size_t size, std::uint64_t offset,
                                                    const Split& split, unsigned period);
    unsigned parts() const noexcept { return m_parts; }
    void runPart(const FastCipher& cipher, unsigned part, CipherStats* stats);
    // Completes the stretches that depend on the bytes before; returns the buffer's last byte.
    std::uint8_t finish(const FastCipher& cipher, std::uint8_t previous, CipherStats* stats);

private:
    // What reset() and layOut() both set first: the buffer, its place and the split's lanes.
    void setUp(std::span<std::uint8_t> data, std::uint64_t offset, const Split& split);
    // Laid out in slots by layOut(), whose lanes may then run together.
    bool slotted() const noexcept { return m_pieceCount == kSlots; }

    // begin, end and mergedAt are places in the storage, position the segment's in the stretch.
    struct Segment {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t mergedAt = 0; // the first byte whose ciphertext is known; end when none
        std::size_t position = 0;
    };
    std::span<std::uint8_t> m_data;
    std::array<std::span<std::uint8_t>, kSlots> m_pieces;
    unsigned m_pieceCount = 0;
    std::uint64_t m_offset = 0;
    Split m_split;
    unsigned m_parts = 0;
    unsigned m_perPart = 1; // segments a part takes
    WipedVector<Segment> m_segments;
};

// One buffer of a decryption, decrypted in place. reset() notes the ciphertext bytes each part
// needs from before it, so the parts may then run at the same time in any order.
class DecryptJob final {
public:
    // The ciphertext bytes noted by reset() come from `memory` and are wiped before going back.
    explicit DecryptJob(std::pmr::memory_resource* memory = std::pmr::new_delete_resource())
        : m_before(WipingAllocator<std::uint8_t>(memory))
    {}
    void reset(std::span<std::uint8_t> data, std::uint64_t offset, std::uint8_t previous,
               unsigned parts, bool vectors = true);
    unsigned parts() const noexcept { return static_cast<unsigned>(m_before.size()); }
    void runPart(const FastCipher& cipher, unsigned part) const;

private:
    std::size_t partBegin(unsigned part) const noexcept;
    std::span<std::uint8_t> m_data;
    std::uint64_t m_offset = 0;
    WipedBytes m_before;
    bool m_vectors = true;
};

} // namespace qandor::core
