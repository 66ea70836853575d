// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler: a reader thread fills a few fixed buffers, worker threads encrypt or decrypt
// them, and the calling thread writes them in order. The file routines run it between a source
// file and a safely written destination.
#include "core/stream.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/sync.h"
#include "core/text.h"
#include "core/wiped_memory.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qandor::core {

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

// The stages share a ring of buffers; buffer number i lives in slot i mod the ring's size. Every
// count below only grows, and each stage waits on the one before it (and the reader on the
// writer, for a free slot), so the ring's size bounds the memory.
class Pipeline final {
public:
    Pipeline(const FastCipher& cipher, const CipherOptions& options, const Tuning& tuning,
             ByteReader& source, ByteWriter& destination)
        : m_cipher(cipher), m_options(options), m_source(source), m_destination(destination),
          m_workers(workerCount(options)), m_split(tuning.split)
    {
        m_split.parts = m_workers;
        const std::size_t slots = std::clamp(m_workers + 2, 4U, 16U);
        m_slots.reserve(slots);
        for (std::size_t i = 0; i < slots; ++i) {
            m_slots.emplace_back(std::max<std::size_t>(tuning.bufferSize, 1), tuning.memory);
        }
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    Pipeline(Pipeline&&) = delete;
    Pipeline& operator=(Pipeline&&) = delete;

    // Every thread ends before the buffers, which wipe themselves, go.
    ~Pipeline() { stopThreads(); }

    // Runs to the end on the calling thread, which writes and reports progress.
    void run()
    {
        const std::uint64_t total = m_source.size();
        m_threads.emplace_back([this, total] { guarded([this, total] { readAll(total); }); });
        for (unsigned t = 0; t < m_workers; ++t) {
            m_threads.emplace_back([this] { guarded([this] { work(); }); });
        }
        std::uint64_t done = 0;
        for (std::uint64_t i = 0;; ++i) {
            if (m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed)) {
                throw ECancelled();
            }
            const Slot* slot = waitForComputed(i);
            if (slot == nullptr) {
                break;
            }
            m_destination.write(std::span<const std::uint8_t>(slot->data.data(), slot->size));
            done += slot->size;
            {
                const std::lock_guard lock(m_mutex);
                m_written = i + 1;
            }
            m_changed.notify_all();
            if (m_options.progress) {
                m_options.progress(done, total);
            }
        }
        stopThreads();
    }

private:
    struct Slot {
        Slot(std::size_t capacity, std::pmr::memory_resource* memory)
            : data(capacity, 0, WipingAllocator<std::uint8_t>(memory)), encrypt(memory),
              decrypt(memory)
        {}
        WipedBytes data;
        std::size_t size = 0;
        unsigned parts = 0;
        unsigned nextPart = 0;
        unsigned partsDone = 0;
        EncryptJob encrypt;
        DecryptJob decrypt;
    };

    Slot& slotOf(std::uint64_t i) { return m_slots[static_cast<std::size_t>(i % m_slots.size())]; }
    bool encrypting() const noexcept { return m_cipher.direction() == Direction::Encrypt; }

    // No exception may leave a thread: the first one is kept for the calling thread, and every
    // stage is told to stop.
    template <typename Body> void guarded(const Body& body) noexcept
    {
        try {
            body();
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            if (!m_error) {
                m_error = std::current_exception();
            }
            m_abort = true;
            m_changed.notify_all();
        }
    }

    void stopThreads() noexcept
    {
        {
            const std::lock_guard lock(m_mutex);
            m_abort = true;
        }
        m_changed.notify_all();
        for (auto& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        m_threads.clear();
    }

    // Waits until buffer i is computed and returns it; nullptr when every buffer is written. A
    // failure of another thread is raised here, once every thread has ended.
    const Slot* waitForComputed(std::uint64_t i)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock,
                       [&] { return m_error || i < m_computed || (m_endOfFile && i == m_filled); });
        if (m_error) {
            lock.unlock();
            stopThreads();
            std::rethrow_exception(m_error);
        }
        return i < m_computed ? &slotOf(i) : nullptr;
    }

    // Reads exactly `total` bytes, buffer after buffer, as the writer frees the slots.
    void readAll(std::uint64_t total)
    {
        std::uint64_t offset = 0;
        std::uint8_t lastByte = 0;
        for (std::uint64_t i = 0; offset < total; ++i) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_abort || i < m_written + m_slots.size(); });
                if (m_abort) {
                    return;
                }
            }
            Slot& slot = slotOf(i);
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(slot.data.size(), total - offset));
            const std::span<std::uint8_t> block(slot.data.data(), wanted);
            if (m_source.read(block) != wanted) {
                // The source ended before the length it had at the start: it shrank meanwhile.
                throw EInOutError(io::kReadBeyondEnd);
            }
            prepare(slot, block, offset, lastByte);
            offset += wanted;
            {
                const std::lock_guard lock(m_mutex);
                m_filled = i + 1;
            }
            m_changed.notify_all();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_endOfFile = true;
        }
        m_changed.notify_all();
    }

    // Splits a buffer just read into parts for the workers.
    void prepare(Slot& slot, std::span<std::uint8_t> block, std::uint64_t offset,
                 std::uint8_t& lastByte)
    {
        slot.size = block.size();
        if (encrypting()) {
            slot.encrypt.reset(block, offset, m_split, m_cipher.period());
            slot.parts = slot.encrypt.parts();
        } else {
            slot.decrypt.reset(block, offset, lastByte, m_workers, m_split.vectors);
            slot.parts = slot.decrypt.parts();
            lastByte = block.back();
        }
        slot.nextPart = 0;
        slot.partsDone = 0;
    }

    // A worker takes, oldest buffer first, the step that completes a buffer in order, else a
    // part of a buffer that is read, else waits.
    void work()
    {
        std::unique_lock lock(m_mutex);
        while (!m_abort && !(m_endOfFile && m_computed == m_filled)) {
            if (!completeOldest(lock) && !runOnePart(lock)) {
                m_changed.wait(lock);
            }
        }
    }

    // Completes the oldest buffer not yet computed once all its parts are done; false when there
    // is none such (or another worker is at it).
    bool completeOldest(std::unique_lock<Mutex>& lock)
    {
        if (m_computed == m_filled || m_finishing) {
            return false;
        }
        Slot& oldest = slotOf(m_computed);
        if (oldest.partsDone != oldest.parts) {
            return false;
        }
        m_finishing = true;
        lock.unlock();
        if (encrypting()) {
            m_chained = oldest.encrypt.finish(m_cipher, m_chained, m_options.stats);
        }
        lock.lock();
        m_finishing = false;
        ++m_computed;
        m_changed.notify_all();
        return true;
    }

    // Runs the first part not yet taken of the oldest buffer that has one; false when none has.
    bool runOnePart(std::unique_lock<Mutex>& lock)
    {
        for (std::uint64_t i = m_computed; i < m_filled; ++i) {
            Slot& slot = slotOf(i);
            if (slot.nextPart < slot.parts) {
                const unsigned part = slot.nextPart++;
                lock.unlock();
                if (encrypting()) {
                    slot.encrypt.runPart(m_cipher, part, m_options.stats);
                } else {
                    slot.decrypt.runPart(m_cipher, part);
                }
                lock.lock();
                ++slot.partsDone;
                m_changed.notify_all();
                return true;
            }
        }
        return false;
    }

    const FastCipher& m_cipher;
    const CipherOptions& m_options;
    ByteReader& m_source;
    ByteWriter& m_destination;
    const unsigned m_workers;
    Split m_split;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;

    Mutex m_mutex;
    Condition m_changed;
    std::uint64_t m_filled = 0;   // buffers read
    std::uint64_t m_computed = 0; // buffers encrypted or decrypted, in order
    std::uint64_t m_written = 0;  // buffers written
    bool m_endOfFile = false;
    bool m_finishing = false; // a worker is completing buffer m_computed
    bool m_abort = false;
    std::exception_ptr m_error;
    std::uint8_t m_chained = 0; // the last ciphertext byte of the buffers completed so far
};

// A source file read up to the length it had when it was opened.
class FileReader final : public ByteReader {
public:
    explicit FileReader(InputFile& file) : m_file(file), m_size(file.size()) {}
    std::uint64_t size() const override { return m_size; }
    std::size_t read(std::span<std::uint8_t> buffer) override { return m_file.read(buffer); }

private:
    InputFile& m_file;
    std::uint64_t m_size;
};

class FileWriter final : public ByteWriter {
public:
    explicit FileWriter(OutputFile& file) noexcept : m_file(file) {}
    void write(std::span<const std::uint8_t> bytes) override { m_file.write(bytes); }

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
// threads and a ring of 1 MiB buffers would cost a small file far more than its bytes do.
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
        throw ERefused(kDestinationIsSource);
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
