// SPDX-License-Identifier: GPL-3.0-or-later
// The one scheduler of the cipher routines: each worker thread (the calling one among them) reads
// a buffer, encrypts or decrypts it and writes it, the reads and the writes in the source's order.
// The file routines (mode0_e, mode0_d) run it from file to file; tests, the fuzzer and the kernel
// benchmark run the same code from memory to memory.
#pragma once

#include "core/cipher/cipher_fast.h"
#include "core/files/files.h"
#include "core/keys/packet.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <span>

namespace qandor::core {

// How a routine runs; the defaults suit a command.
struct CipherOptions {
    // Worker threads; 0 picks the machine's core count.
    unsigned threads = 0;
    // Told the bytes done and the total after each buffer is written, by the worker that wrote it,
    // one call at a time and in order.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Checked before each buffer is read and written; once true the routine stops with ECancelled
    // and leaves no file.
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
    // The caller has just refused a destination that is the source (command::Session does, by
    // file identity): the routine does not look again, a look per file in a batch of many.
    bool destinationChecked = false;
};

// Encrypt and decrypt the file `gotten.sf` into `gotten.df`. The source is opened read-only; the
// destination is written beside itself and replaces an existing file only when every byte is
// written. A destination that is the source is refused before anything is written. An empty
// source gives an empty destination. The source is read up to the length it has when opened: one
// that ends earlier raises "Read beyond end of file" (nothing is committed), and bytes added
// meanwhile are not read. Failures raise EInOutError.
void mode0_e(const packet& gotten, const CipherOptions& options = {});
void mode0_d(const packet& gotten, const CipherOptions& options = {});

// Where a run's bytes come from; called by one thread at a time, front to back.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // The bytes the run takes, fixed before the first read: nothing past them is ever read.
    virtual std::uint64_t size() const = 0;
    // Fills `buffer`, or less when the bytes end before it is full; returns the bytes read.
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
    // Fills `pieces` in order as read() of each would; a file in one system call.
    virtual std::size_t readPieces(std::span<const std::span<std::uint8_t>> pieces);
};

// Where a run's bytes go; called by one thread at a time, in order.
class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Takes every byte, or raises.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Writes `pieces` in order as write() of each would; a file in one system call.
    virtual void writePieces(std::span<const std::span<std::uint8_t>> pieces);
};

// Bytes in memory, read front to back.
class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::span<const std::uint8_t> bytes) noexcept : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    std::size_t read(std::span<std::uint8_t> buffer) override;

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// Memory filled front to back; writing past its end is a programming error.
class MemoryWriter final : public ByteWriter {
public:
    explicit MemoryWriter(std::span<std::uint8_t> bytes) noexcept : m_bytes(bytes) {}
    void write(std::span<const std::uint8_t> bytes) override;

private:
    std::span<std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// About 1 MiB per read and write: few system calls, and memory fixed whatever the file's size.
inline constexpr std::size_t kBufferSize = std::size_t{1} << 20U;

// How the scheduler cuts its work. The defaults are the program's; tests choose small buffers, so
// that many buffers and threads interleave on little data, and every way of splitting them.
struct Tuning {
    std::size_t bufferSize = kBufferSize;
    Split split; // its `parts` is set to the number of workers
    // Where the workers' buffers and the jobs' scratch come from; wiped before they go back.
    std::pmr::memory_resource* memory = std::pmr::new_delete_resource();
};

// Runs `cipher`'s direction over every byte of `source` into `destination`. A source that gives
// fewer bytes than its size() raises "Read beyond end of file". Errors of any thread, the
// progress callback's included, reach the caller once every thread has ended.
void runPipeline(const FastCipher& cipher, ByteReader& source, ByteWriter& destination,
                 const CipherOptions& options = {}, const Tuning& tuning = {});

// `in` into `out` (of the same size; it may be `in` itself, but overlap no other way).
void runInMemory(const FastCipher& cipher, std::span<const std::uint8_t> in,
                 std::span<std::uint8_t> out, const CipherOptions& options = {},
                 const Tuning& tuning = {});

// mode0_e and mode0_d with the tuning open to tests.
void runFiles(const packet& gotten, Direction direction, const CipherOptions& options,
              const Tuning& tuning);

} // namespace qandor::core
