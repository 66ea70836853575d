// The chained substitution cipher: the request record, the mixing bytes, the plain chain and the
// two routines that turn a source file into a destination file of the same length.
//
// With E and D the encryption and decryption rows, k(p) the mixing byte and c(-1) = 0:
//   encryption  c(p) = E[c(p-1)][m(p)] XOR k(p)
//   decryption  m(p) = D[c(p-1)][c(p) XOR k(p)]
// Files encrypted by other builds depend on every detail of this, the odd ones included.
#pragma once

#include "core/files.h"
#include "core/keyring.h"
#include "core/password.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qandor::core {

// The request a command hands to a cipher routine.
struct packet {
    std::filesystem::path sf; // source, full path
    std::filesystem::path df; // destination, full path
    Password pw;              // password as UTF-16 code units; may be empty
    Keyring key{};            // the keyring of the routine's direction

    // Secrets are never copied: a move takes them and wipes where they were.
    packet() = default;
    packet(const packet&) = delete;
    packet& operator=(const packet&) = delete;
    packet(packet&& other) noexcept;
    packet& operator=(packet&& other) noexcept;
    ~packet() { wipe(); }
    // Clears the password and the keyring, which nothing may read after a command.
    void wipe() noexcept;
};

// The mixing byte for every position. L is the password's length in code units taken modulo 256;
// k(p) = 0 when L = 0 or p mod L = 0, else the low byte of code unit (p mod L) - 1. So positions
// 0, L, 2L, ... stay unmixed and the last code unit never takes part.
class MixSchedule final {
public:
    explicit MixSchedule(std::u16string_view pw) noexcept;
    // Password bytes: never copied, wiped when it goes.
    ~MixSchedule() { secureWipe(m_bytes); }
    MixSchedule(const MixSchedule&) = delete;
    MixSchedule& operator=(const MixSchedule&) = delete;

    // The schedule repeats with this period (1 when L = 0).
    unsigned period() const noexcept { return m_period; }
    // k(p) for p mod period() = phase.
    std::uint8_t atPhase(unsigned phase) const noexcept { return m_bytes[phase]; }
    bool mixesNothing() const noexcept;

private:
    std::array<std::uint8_t, 256> m_bytes{};
    unsigned m_period = 1;
};

struct CipherStats; // cipher_fast.h
class FastCipher;   // cipher_fast.h

// How a routine runs; the defaults suit a command.
struct CipherOptions {
    // Worker threads; 0 picks the machine's core count.
    unsigned threads = 0;
    // Told the bytes done and the total after each buffer, on the calling thread.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Checked between buffers; once true the routine stops with ECancelled and leaves no file.
    const std::atomic<bool>* stop = nullptr;
    // When set, counts how the encryption's segments went (for benchmarks).
    CipherStats* stats = nullptr;
    // Which existing file the destination may replace.
    ReplaceRule replace;
    // A new destination is flushed to disk before it gets its name. A batch of many files may
    // leave that to the system, as cp does; a file that replaces another is always flushed
    // first, so the old one is never lost to a crash.
    bool flushNew = true;
    // The tables for the packet's key and password, made once for a whole batch; nullptr: the
    // routine makes its own.
    const FastCipher* prepared = nullptr;
};

// Encrypt and decrypt the file `gotten.sf` into `gotten.df`. The source is opened read-only; the
// destination is written beside itself and replaces an existing file only when every byte is
// written. A destination that is the source is refused before anything is written. An empty
// source gives an empty destination. The source is read up to the length it has when opened: one
// that ends earlier raises "Read beyond end of file" (nothing is committed), and bytes added
// meanwhile are not read. Failures raise EInOutError.
void mode0_e(const packet& gotten, const CipherOptions& options = {});
void mode0_d(const packet& gotten, const CipherOptions& options = {});

} // namespace qandor::core
