// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler: workers that each read a buffer, encrypt or decrypt it and write it, taking
// turns to read and to write. The file routines run it between a source file and a safely
// written destination.
#include "core/cipher/stream.h"

#include "core/cipher/sync.h"
#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/secrets/wiped_memory.h"
#include "core/text/text.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qandor::core {

std::size_t ByteReader::readPieces(std::span<const std::span<std::uint8_t>> pieces)
{
    std::size_t total = 0;
    for (const std::span<std::uint8_t> piece : pieces) {
        const std::size_t n = read(piece);
        total += n;
        if (n < piece.size()) {
            break;
        }
    }
    return total;
}

void ByteWriter::writePieces(std::span<const std::span<std::uint8_t>> pieces)
{
    for (const std::span<std::uint8_t> piece : pieces) {
        write(piece);
    }
}

std::size_t MemoryReader::read(std::span<std::uint8_t> buffer)
{
    const std::size_t n = std::min(buffer.size(), m_bytes.size() - m_at);
    std::memmove(buffer.data(), m_bytes.data() + m_at, n);
    m_at += n;
    return n;
}

void MemoryWriter::write(std::span<const std::uint8_t> bytes)
{
    assert(bytes.size() <= m_bytes.size() - m_at);
    std::memmove(m_bytes.data() + m_at, bytes.data(), bytes.size());
    m_at += bytes.size();
}

namespace {

constexpr unsigned kMostThreads = 64;

unsigned workerCount(const CipherOptions& options)
{
    const unsigned wanted =
        options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    return std::clamp(wanted, 1U, kMostThreads);
}

// Each worker carries its own buffer the whole way: it reads the next stretch of the source,
// turns it, and writes it. Reads take turns in order, and so do writes (a file system may take
// bytes only in order, and encryption needs the byte before each buffer), but one worker's read
// and cipher run while another writes. So the bytes stay in the cache of the core that read them,
// no thread hands a buffer to another, and the memory is one buffer per worker.
class Pipeline final {
public:
    Pipeline(const FastCipher& cipher, const CipherOptions& options, const Tuning& tuning,
             ByteReader& source, ByteWriter& destination)
        : m_cipher(cipher), m_options(options), m_source(source), m_destination(destination),
          m_memory(tuning.memory), m_split(tuning.split),
          m_stretch(std::max<std::size_t>(tuning.bufferSize, 1)), m_workers(workerCount(options))
    {
        // A buffer is one worker's from its read to its write: its segments are all this
        // worker's, stepped as interleaved lanes.
        m_split.parts = 1;
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    Pipeline(Pipeline&&) = delete;
    Pipeline& operator=(Pipeline&&) = delete;

    // A run left by an exception still stops and joins every worker, each of which wipes its
    // buffer as it ends.
    ~Pipeline()
    {
        abort();
        join();
    }

    // Runs to the end; the calling thread is one of the workers.
    void run()
    {
        m_total = m_source.size();
        // No more workers than stretches, and no buffer larger than a stretch.
        const std::uint64_t stretches = (m_total + m_stretch - 1) / m_stretch;
        const auto workers =
            static_cast<unsigned>(std::clamp<std::uint64_t>(stretches, 1, m_workers));
        m_capacity = static_cast<std::size_t>(std::min<std::uint64_t>(m_stretch, m_total));
        // An encryption's buffer has room for its stretch in slots (EncryptJob::layOut).
        if (encrypting() && m_split.minSlot > 0 &&
            m_capacity / EncryptJob::kSlots >= m_split.minSlot) {
            m_capacity = std::max(m_capacity, EncryptJob::kSlottedStorage);
        }
        for (unsigned t = 1; t < workers; ++t) {
            m_threads.emplace_back([this] { guarded([this] { work(); }); });
        }
        guarded([this] { work(); });
        join();
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        // A stop asked for after the last buffer still wins: nothing is to be committed.
        if (stopAsked()) {
            throw ECancelled();
        }
    }

private:
    struct Buffer {
        Buffer(std::size_t capacity, std::pmr::memory_resource* memory)
            : data(capacity, 0, WipingAllocator<std::uint8_t>(memory)), encrypt(memory),
              decrypt(memory)
        {}
        WipedBytes data;
        EncryptJob encrypt;
        DecryptJob decrypt;
    };

    // A stretch of the source that a worker has taken.
    struct Stretch {
        std::uint64_t index = 0;
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };

    bool encrypting() const noexcept { return m_cipher.direction() == Direction::Encrypt; }
    bool stopAsked() const noexcept
    {
        return m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed);
    }

    // No exception may leave a thread: the first one is kept for the caller, and every worker is
    // told to stop.
    template <typename Body> void guarded(const Body& body) noexcept
    {
        try {
            body();
        } catch (...) {
            {
                const std::lock_guard lock(m_mutex);
                if (!m_error) {
                    m_error = std::current_exception();
                }
                m_abort = true;
            }
            m_changed.notify_all();
        }
    }

    void abort() noexcept
    {
        {
            const std::lock_guard lock(m_mutex);
            m_abort = true;
        }
        m_changed.notify_all();
    }

    void join() noexcept
    {
        for (auto& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        m_threads.clear();
    }

    // Each worker makes its own buffer before it takes a stretch, so that its pages are first
    // touched by the thread that uses them, while the other workers make theirs: made in turn,
    // they held the first read back by a page fault per 4 KiB.
    void work()
    {
        Buffer buffer(m_capacity, m_memory);
        for (;;) {
            const std::optional<Stretch> stretch = take();
            if (!stretch) {
                return;
            }
            const std::span<std::uint8_t> block(buffer.data.data(), stretch->size);
            std::span<const std::span<std::uint8_t>> pieces(&block, 1);
            if (encrypting()) {
                pieces = buffer.encrypt.layOut(buffer.data, stretch->size, stretch->offset, m_split,
                                               m_cipher.period());
                read(pieces);
                for (unsigned part = 0; part < buffer.encrypt.parts(); ++part) {
                    buffer.encrypt.runPart(m_cipher, part, m_options.stats);
                }
            } else {
                const std::uint8_t before = read(pieces);
                buffer.decrypt.reset(block, stretch->offset, before, 1, m_split.vectors);
                buffer.decrypt.runPart(m_cipher, 0);
            }
            if (!awaitTurnToWrite(stretch->index)) {
                return;
            }
            if (encrypting()) {
                m_chained = buffer.encrypt.finish(m_cipher, m_chained, m_options.stats);
            }
            m_destination.writePieces(pieces);
            m_done += stretch->size;
            if (m_options.progress) {
                m_options.progress(m_done, m_total);
            }
            {
                const std::lock_guard lock(m_mutex);
                ++m_written;
            }
            m_changed.notify_all();
        }
    }

    // Waits for the turn to read and takes the next stretch; nullopt when there is none left or
    // the run stops. The turn is the caller's until read() gives it back.
    std::optional<Stretch> take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_abort || !m_reading; });
        if (m_abort || m_offset == m_total) {
            return std::nullopt;
        }
        if (stopAsked()) {
            lock.unlock();
            abort();
            return std::nullopt;
        }
        m_reading = true;
        const Stretch stretch{
            m_taken++, m_offset,
            static_cast<std::size_t>(std::min<std::uint64_t>(m_stretch, m_total - m_offset))};
        m_offset += stretch.size;
        return stretch;
    }

    // Fills the pieces of a stretch from the source, in order, and hands the turn to read on;
    // returns the last byte read before them (the source's byte before the stretch, which
    // decryption needs).
    std::uint8_t read(std::span<const std::span<std::uint8_t>> pieces)
    {
        std::size_t wanted = 0;
        for (const std::span<std::uint8_t> piece : pieces) {
            wanted += piece.size();
        }
        if (m_source.readPieces(pieces) != wanted) {
            // The source ended before the length it had at the start: it shrank meanwhile.
            throw EInOutError(io::kReadBeyondEnd);
        }
        std::uint8_t before = 0;
        {
            const std::lock_guard lock(m_mutex);
            before = m_lastRead;
            m_lastRead = pieces.back().back();
            m_reading = false;
        }
        m_changed.notify_all();
        return before;
    }

    // Waits until every stretch before `index` is written; false when the run stops instead.
    bool awaitTurnToWrite(std::uint64_t index)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_abort || m_written == index; });
        if (!m_abort && stopAsked()) {
            lock.unlock();
            abort();
            return false;
        }
        return !m_abort;
    }

    const FastCipher& m_cipher;
    const CipherOptions& m_options;
    ByteReader& m_source;
    ByteWriter& m_destination;
    std::uint64_t m_total = 0;
    // Under m_mutex:
    std::uint64_t m_taken = 0;   // stretches taken
    std::uint64_t m_offset = 0;  // where the next stretch begins
    std::uint64_t m_written = 0; // stretches written, in order
    std::exception_ptr m_error;
    // Only the worker with the turn to write touches m_done and m_chained; the turn's hand-over
    // orders them.
    std::uint64_t m_done = 0; // bytes written
    std::vector<std::thread> m_threads;
    std::pmr::memory_resource* m_memory;
    Split m_split;
    std::size_t m_stretch;      // the bytes a worker takes at a time (the last may be shorter)
    std::size_t m_capacity = 0; // the bytes of a worker's buffer
    Mutex m_mutex;
    Condition m_changed;
    const unsigned m_workers;
    // Under m_mutex:
    bool m_reading = false; // a worker has the turn to read
    std::uint8_t m_lastRead = 0;
    bool m_abort = false;
    // With the turn to write:
    std::uint8_t m_chained = 0; // the last ciphertext byte written
};

// A source file read up to the length it had when it was opened.
class FileReader final : public ByteReader {
public:
    explicit FileReader(InputFile& file) : m_file(file), m_size(file.size()) {}
    std::uint64_t size() const override { return m_size; }
    std::size_t read(std::span<std::uint8_t> buffer) override { return m_file.read(buffer); }
    std::size_t readPieces(std::span<const std::span<std::uint8_t>> pieces) override
    {
        return m_file.read(pieces);
    }

private:
    InputFile& m_file;
    std::uint64_t m_size;
};

class FileWriter final : public ByteWriter {
public:
    explicit FileWriter(OutputFile& file) noexcept : m_file(file) {}
    void write(std::span<const std::uint8_t> bytes) override { m_file.write(bytes); }
    void writePieces(std::span<const std::span<std::uint8_t>> pieces) override
    {
        m_file.write(pieces);
    }

private:
    OutputFile& m_file;
};

} // namespace

void runPipeline(const FastCipher& cipher, ByteReader& source, ByteWriter& destination,
                 const CipherOptions& options, const Tuning& tuning)
{
    Pipeline pipeline(cipher, options, tuning, source, destination);
    pipeline.run();
}

void runInMemory(const FastCipher& cipher, std::span<const std::uint8_t> in,
                 std::span<std::uint8_t> out, const CipherOptions& options, const Tuning& tuning)
{
    assert(in.size() == out.size());
    MemoryReader reader(in);
    MemoryWriter writer(out);
    runPipeline(cipher, reader, writer, options, tuning);
}

namespace {

// Files up to this size go through one buffer of their own size on the calling thread: starting
// threads and a 1 MiB buffer for each would cost a small file far more than its bytes do.
constexpr std::uint64_t kDirectLimit = std::uint64_t{256} << 10U;

// The whole of a small source, turned in place on the calling thread, then written.
void runDirect(const FastCipher& cipher, InputFile& source, std::uint64_t size,
               OutputFile& destination, const CipherOptions& options)
{
    WipedBytes bytes(static_cast<std::size_t>(size), 0, WipingAllocator<std::uint8_t>());
    const std::span<std::uint8_t> block(bytes.data(), bytes.size());
    if (source.read(block) != block.size()) {
        // The source ended before the length it had at the start: it shrank meanwhile.
        throw EInOutError(io::kReadBeyondEnd);
    }
    if (block.empty()) {
        // An empty source gives an empty destination.
    } else if (cipher.direction() == Direction::Encrypt) {
        EncryptJob job;
        job.reset(block, 0, Split{}, cipher.period());
        for (unsigned part = 0; part < job.parts(); ++part) {
            job.runPart(cipher, part, options.stats);
        }
        job.finish(cipher, 0, options.stats);
    } else {
        DecryptJob job;
        job.reset(block, 0, 0, 1);
        job.runPart(cipher, 0);
    }
    destination.write(block);
    // As the pipeline does: progress only ever grows, so an empty source reports none, and a
    // stop asked for up to the last report still cancels the file.
    if (options.progress && size > 0) {
        options.progress(size, size);
    }
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) {
        throw ECancelled();
    }
}

} // namespace

void runFiles(const packet& gotten, Direction direction, const CipherOptions& options,
              const Tuning& tuning)
{
    // Replacing the source by its own output would lose it.
    if (!options.destinationChecked && sameFile(gotten.df, gotten.sf)) {
        throw ERefused(ErrorCode::DestinationIsSource);
    }
    // Both names are bound before either file is opened, so a destination name that is too long
    // is reported as such even when the source is missing.
    checkName(gotten.sf);
    checkName(gotten.df);
    InputFile srcFile(gotten.sf);
    OutputFile dstFile(gotten.df, TemporaryKind::Unnamed, options.replace);
    std::optional<MixSchedule> mix;
    std::optional<FastCipher> own;
    if (options.prepared == nullptr) {
        mix.emplace(gotten.pw);
        own.emplace(gotten.key, direction, *mix);
    }
    const FastCipher& cipher = options.prepared != nullptr ? *options.prepared : *own;
    assert(cipher.direction() == direction);
    const std::uint64_t size = srcFile.sizeWhenOpened();
    if (size <= std::min<std::uint64_t>(kDirectLimit, tuning.bufferSize)) {
        runDirect(cipher, srcFile, size, dstFile, options);
    } else {
        FileReader reader(srcFile);
        FileWriter writer(dstFile);
        // Joins its threads before the files close, whichever way it ends.
        runPipeline(cipher, reader, writer, options, tuning);
    }
    dstFile.commit(options.flushNew);
}

void mode0_e(const packet& gotten, const CipherOptions& options)
{
    runFiles(gotten, Direction::Encrypt, options, {});
}

void mode0_d(const packet& gotten, const CipherOptions& options)
{
    runFiles(gotten, Direction::Decrypt, options, {});
}

} // namespace qandor::core
