// The file routines: a reader thread fills a few fixed buffers, worker threads encrypt or decrypt
// them, and the calling thread writes them in order into a safely written destination.
#include "core/cipher.h"
#include "core/cipher_fast.h"
#include "core/errors.h"
#include "core/files.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qandor::core {

namespace {

// About 1 MiB per read and write: few system calls, and memory fixed whatever the file's size.
constexpr std::size_t kBufferSize = std::size_t{1} << 20U;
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
    Pipeline(Direction direction, const FastCipher& cipher, const CipherOptions& options,
             InputFile& source, OutputFile& destination)
        : m_direction(direction), m_cipher(cipher), m_options(options), m_source(source),
          m_destination(destination), m_workers(workerCount(options)),
          m_slots(std::clamp(m_workers + 2, 4U, 16U))
    {
        m_split.parts = m_workers;
        for (Slot& slot : m_slots) {
            slot.data.resize(kBufferSize);
        }
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ~Pipeline() { stopThreads(); }

    // Runs to the end on the calling thread, which writes and reports progress.
    void run(std::uint64_t total)
    {
        m_threads.emplace_back([this] { guarded([this] { readAll(); }); });
        for (unsigned t = 0; t < m_workers; ++t) {
            m_threads.emplace_back([this] { guarded([this] { work(); }); });
        }
        std::uint64_t done = 0;
        for (std::uint64_t i = 0;; ++i) {
            if (m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed)) {
                throw ECancelled();
            }
            std::unique_lock lock(m_mutex);
            m_changed.wait(
                lock, [&] { return m_error || i < m_computed || (m_endOfFile && i == m_filled); });
            if (m_error) {
                lock.unlock();
                stopThreads();
                std::rethrow_exception(m_error);
            }
            if (i == m_filled) {
                break;
            }
            Slot& slot = slotOf(i);
            lock.unlock();
            m_destination.write(std::span<const std::uint8_t>(slot.data.data(), slot.size));
            done += slot.size;
            lock.lock();
            m_written = i + 1;
            m_changed.notify_all();
            lock.unlock();
            if (m_options.progress) {
                m_options.progress(done, total);
            }
        }
        stopThreads();
    }

private:
    struct Slot {
        std::vector<std::uint8_t> data;
        std::size_t size = 0;
        unsigned parts = 0;
        unsigned nextPart = 0;
        unsigned partsDone = 0;
        EncryptJob encrypt;
        DecryptJob decrypt;
    };

    Slot& slotOf(std::uint64_t i) { return m_slots[static_cast<std::size_t>(i % m_slots.size())]; }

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

    void readAll()
    {
        std::uint64_t offset = 0;
        std::uint8_t lastByte = 0;
        for (std::uint64_t i = 0;; ++i) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_abort || i < m_written + m_slots.size(); });
                if (m_abort) {
                    return;
                }
            }
            Slot& slot = slotOf(i);
            const std::size_t n = m_source.read(slot.data);
            if (n > 0) {
                const std::span<std::uint8_t> block(slot.data.data(), n);
                slot.size = n;
                if (m_direction == Direction::Encrypt) {
                    slot.encrypt.reset(block, offset, m_split, m_cipher.period());
                    slot.parts = slot.encrypt.parts();
                } else {
                    slot.decrypt.reset(block, offset, lastByte, m_workers);
                    slot.parts = slot.decrypt.parts();
                    lastByte = block.back();
                }
                slot.nextPart = 0;
                slot.partsDone = 0;
                offset += n;
            }
            const std::lock_guard lock(m_mutex);
            if (n > 0) {
                m_filled = i + 1;
            }
            // A short read happens only at the end of the file.
            if (n < slot.data.size()) {
                m_endOfFile = true;
            }
            m_changed.notify_all();
            if (m_endOfFile) {
                return;
            }
        }
    }

    // A worker takes, oldest buffer first, the step that completes a buffer in order, else a
    // part of a buffer that is read.
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_abort || (m_endOfFile && m_computed == m_filled)) {
                return;
            }
            if (m_computed < m_filled && !m_finishing) {
                Slot& oldest = slotOf(m_computed);
                if (oldest.partsDone == oldest.parts) {
                    m_finishing = true;
                    lock.unlock();
                    if (m_direction == Direction::Encrypt) {
                        m_chained = oldest.encrypt.finish(m_cipher, m_chained, m_options.stats);
                    }
                    lock.lock();
                    m_finishing = false;
                    ++m_computed;
                    m_changed.notify_all();
                    continue;
                }
            }
            bool took = false;
            for (std::uint64_t i = m_computed; i < m_filled; ++i) {
                Slot& slot = slotOf(i);
                if (slot.nextPart < slot.parts) {
                    const unsigned part = slot.nextPart++;
                    lock.unlock();
                    if (m_direction == Direction::Encrypt) {
                        slot.encrypt.runPart(m_cipher, part, m_options.stats);
                    } else {
                        slot.decrypt.runPart(m_cipher, part);
                    }
                    lock.lock();
                    ++slot.partsDone;
                    m_changed.notify_all();
                    took = true;
                    break;
                }
            }
            if (!took) {
                m_changed.wait(lock);
            }
        }
    }

    const Direction m_direction;
    const FastCipher& m_cipher;
    const CipherOptions& m_options;
    InputFile& m_source;
    OutputFile& m_destination;
    const unsigned m_workers;
    Split m_split;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_filled = 0;   // buffers read
    std::uint64_t m_computed = 0; // buffers encrypted or decrypted, in order
    std::uint64_t m_written = 0;  // buffers written
    bool m_endOfFile = false;
    bool m_finishing = false; // a worker is completing buffer m_computed
    bool m_abort = false;
    std::exception_ptr m_error;
    std::uint8_t m_chained = 0; // the last ciphertext byte of the buffers completed so far
};

void run(const packet& gotten, Direction direction, const CipherOptions& options)
{
    // Opening the destination would empty the source before it is read.
    if (sameFile(gotten.sf, gotten.df)) {
        throw ERefused(kDestinationIsSource);
    }
    InputFile srcFile(gotten.sf);
    OutputFile dstFile(gotten.df);
    const MixSchedule mix(gotten.pw);
    const FastCipher cipher(gotten.key, direction, mix);
    {
        // Joins its threads before the files close, whichever way it ends.
        Pipeline pipeline(direction, cipher, options, srcFile, dstFile);
        pipeline.run(srcFile.size());
    }
    dstFile.commit();
}

} // namespace

void mode0_e(const packet& gotten, const CipherOptions& options)
{
    run(gotten, Direction::Encrypt, options);
}

void mode0_d(const packet& gotten, const CipherOptions& options)
{
    run(gotten, Direction::Decrypt, options);
}

} // namespace qandor::core
