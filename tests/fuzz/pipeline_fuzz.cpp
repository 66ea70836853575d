// SPDX-License-Identifier: GPL-3.0-or-later
// Guards the scheduler as the program runs it, with buffers so small that many are in flight at
// once: from file to file through real temporary files (the destination replaced only when
// whole) and between a reader and a writer in memory, each compared with the reference cipher.
// A source that ends before its length, a failing write, a failing progress report and Cancel
// must each end the run with their own error, having written only correct bytes, and a file run
// that fails must leave the folder as it found it.
#include "core/cipher/cipher.h"
#include "core/cipher/cipher_fast.h"
#include "core/cipher/stream.h"
#include "core/errors/errors.h"
#include "fuzz_support.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace core = qandor::core;
namespace fs = std::filesystem;
namespace test = qandor::test;
using core::Direction;
using qandor::fuzz::Input;
using qandor::fuzz::require;
using test::Bytes;

enum class Fault {
    None,
    Shrink,         // the source ends before the length it had at the start
    WriterFails,    // in memory: a write raises; from a file: the destination is the source
    Cancel,         // Cancel is pressed during a progress report
    ProgressThrows, // a progress report raises
};
constexpr unsigned kFaults = 5;

struct WriterFault final : std::runtime_error {
    WriterFault() : std::runtime_error("the writer failed") {}
};
struct ProgressFault final : std::runtime_error {
    ProgressFault() : std::runtime_error("the progress report failed") {}
};

// Notes that a call has begun and checks that no other thread is inside one meanwhile: the
// workers take turns to read and to write.
class OneAtATime final {
public:
    explicit OneAtATime(std::atomic<bool>& inside) : m_inside(inside)
    {
        require(!m_inside.exchange(true), "two threads read or wrote at once");
    }
    ~OneAtATime() { m_inside = false; }
    OneAtATime(const OneAtATime&) = delete;
    OneAtATime& operator=(const OneAtATime&) = delete;

private:
    std::atomic<bool>& m_inside;
};

// Gives `bytes` but announces `announced` (more, when the source shrank), and checks that no one
// asks for more than it announced.
class ShortReader final : public core::ByteReader {
public:
    ShortReader(const Bytes& bytes, std::size_t given, std::uint64_t announced)
        : m_bytes(bytes.data(), given), m_announced(announced)
    {}
    std::uint64_t size() const override { return m_announced; }
    std::size_t read(std::span<std::uint8_t> buffer) override
    {
        const OneAtATime turn(m_inside);
        m_asked += buffer.size();
        require(m_asked <= m_announced, "the scheduler read past the source's length");
        const std::size_t n = std::min(buffer.size(), m_bytes.size() - m_at);
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at), n, buffer.begin());
        m_at += n;
        return n;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_announced;
    std::uint64_t m_asked = 0;
    std::size_t m_at = 0;
    std::atomic<bool> m_inside{false};
};

// Keeps what it is given; write number `failAt` (from 0) raises instead.
class KeepingWriter final : public core::ByteWriter {
public:
    explicit KeepingWriter(std::size_t failAt) : m_failAt(failAt) {}
    void write(std::span<const std::uint8_t> bytes) override
    {
        const OneAtATime turn(m_inside);
        if (m_calls++ == m_failAt) {
            throw WriterFault();
        }
        kept.insert(kept.end(), bytes.begin(), bytes.end());
    }
    Bytes kept;

private:
    std::size_t m_failAt;
    std::size_t m_calls = 0;
    std::atomic<bool> m_inside{false};
};

// What a run ended with.
enum class Outcome { Done, ReadBeyondEnd, OtherIoError, Refused, Cancelled, WriterFault, Progress };

Outcome outcomeOf(const std::function<void()>& run)
{
    try {
        run();
        return Outcome::Done;
    } catch (const core::EInOutError& e) {
        return e.ErrorCode() == core::io::kReadBeyondEnd ? Outcome::ReadBeyondEnd
                                                         : Outcome::OtherIoError;
    } catch (const core::ERefused&) {
        return Outcome::Refused;
    } catch (const core::ECancelled&) {
        return Outcome::Cancelled;
    } catch (const WriterFault&) {
        return Outcome::WriterFault;
    } catch (const ProgressFault&) {
        return Outcome::Progress;
    }
}

bool isPrefix(const Bytes& part, const Bytes& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The progress reports: one at a time, bytes done only grow, by at most a buffer each, against a
// fixed total.
struct ProgressLog {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::size_t calls = 0;
    std::atomic<bool> inside{false};
    void note(std::uint64_t nowDone, std::uint64_t nowTotal, std::size_t bufferSize)
    {
        const OneAtATime turn(inside);
        require(nowTotal == total, "the progress total is not the source's length");
        require(nowDone > done && nowDone - done <= bufferSize && nowDone <= total,
                "the progress does not advance by a buffer at a time");
        done = nowDone;
        ++calls;
    }
};

struct Run {
    Direction direction = Direction::Encrypt;
    Fault fault = Fault::None;
    unsigned faultAt = 0; // the write or progress report the fault strikes at
    std::size_t cut = 0;  // the length a shrinking source ends at
    core::CipherOptions options;
    core::Tuning tuning;
    const Bytes* key = nullptr;
    std::u16string pw;
    Bytes input;
    Bytes expected;
    std::atomic<bool> stop{false};
    ProgressLog progress;

    // The number of writes (and progress reports) a whole run makes.
    std::size_t buffers() const
    {
        return (input.size() + tuning.bufferSize - 1) / tuning.bufferSize;
    }
    // Whether the fault at report or write number faultAt comes before the run ends.
    bool faultStrikes() const { return faultAt < buffers(); }

    // Reports progress, and at report number faultAt does what the fault asks.
    void report(std::uint64_t done, std::uint64_t total, const std::function<void()>& shrink)
    {
        const std::size_t call = progress.calls;
        progress.note(done, total, tuning.bufferSize);
        if (call != faultAt) {
            return;
        }
        switch (fault) {
        case Fault::Cancel:
            stop = true;
            break;
        case Fault::ProgressThrows:
            throw ProgressFault();
        case Fault::Shrink:
            if (shrink) {
                shrink();
            }
            break;
        default:
            break;
        }
    }
};

void runInMemory(Run& run)
{
    const core::Keyring key = test::keyringOf(*run.key, run.direction);
    const core::MixSchedule mix(run.pw);
    const core::FastCipher cipher(key, run.direction, mix);
    // A shrinking source gives fewer bytes than it announces, from the first read that asks.
    const bool shrinks = run.fault == Fault::Shrink && !run.input.empty();
    const std::size_t given = shrinks ? run.cut : run.input.size();
    ShortReader reader(run.input, given, run.input.size());
    KeepingWriter writer(run.fault == Fault::WriterFails ? run.faultAt : SIZE_MAX);
    run.progress.total = run.input.size();
    run.options.progress = [&run](std::uint64_t done, std::uint64_t total) {
        run.report(done, total, {});
    };
    const Outcome outcome =
        outcomeOf([&] { core::runPipeline(cipher, reader, writer, run.options, run.tuning); });

    require(isPrefix(writer.kept, run.expected),
            "the scheduler wrote bytes the reference does not");
    require(writer.kept.size() == run.progress.done, "progress and the bytes written disagree");
    Outcome wanted = Outcome::Done;
    if (shrinks) {
        wanted = Outcome::ReadBeyondEnd;
        require(writer.kept.size() <= given, "bytes past the source's end were written");
    } else if (run.faultStrikes()) {
        wanted = run.fault == Fault::WriterFails      ? Outcome::WriterFault
                 : run.fault == Fault::Cancel         ? Outcome::Cancelled
                 : run.fault == Fault::ProgressThrows ? Outcome::Progress
                                                      : Outcome::Done;
    }
    require(outcome == wanted, "the run in memory ended other than it should");
    if (outcome == Outcome::Done) {
        require(writer.kept == run.expected, "the run in memory differs from the reference");
    }
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

void runOnFiles(Run& run, bool destinationExists)
{
    const test::TempDir dir;
    core::packet request;
    request.sf = dir / "source";
    request.df = dir / "destination";
    request.pw = run.pw;
    request.key = test::keyringOf(*run.key, run.direction);
    test::writeFile(request.sf, run.input);
    const Bytes old = {'o', 'l', 'd'};
    const bool linked = run.fault == Fault::WriterFails;
    if (linked) {
        fs::create_hard_link(request.sf, request.df);
    } else if (destinationExists) {
        test::writeFile(request.df, old);
    }
    const bool shrinks = run.fault == Fault::Shrink && !run.input.empty();
    run.progress.total = run.input.size();
    run.options.progress = [&](std::uint64_t done, std::uint64_t total) {
        run.report(done, total, [&] { fs::resize_file(request.sf, run.cut); });
    };
    const Outcome outcome =
        outcomeOf([&] { core::runFiles(request, run.direction, run.options, run.tuning); });

    Outcome wanted = Outcome::Done;
    if (linked) {
        wanted = Outcome::Refused;
    } else if (run.faultStrikes()) {
        wanted = run.fault == Fault::Cancel           ? Outcome::Cancelled
                 : run.fault == Fault::ProgressThrows ? Outcome::Progress
                                                      : Outcome::Done;
    }
    // The reader may have read the whole source before it was cut.
    const bool cutInTime = shrinks && run.faultStrikes() && outcome == Outcome::ReadBeyondEnd;
    require(outcome == wanted || cutInTime, "the run on files ended other than it should");
    if (outcome == Outcome::Done) {
        require(test::readFile(request.df) == run.expected,
                "the run on files differs from the reference");
        require(sorted(dir.entries()) == std::vector<std::string>{"destination", "source"},
                "a finished run left more than its destination");
        return;
    }
    if (linked) {
        require(test::readFile(request.sf) == run.input, "a refused run changed the source");
        return;
    }
    std::vector<std::string> left{"source"};
    if (destinationExists) {
        require(test::readFile(request.df) == old, "a failed run changed the old destination");
        left.emplace_back("destination");
    }
    require(sorted(dir.entries()) == sorted(left), "a failed run left something behind");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    Run run;
    const unsigned how = in.byte();
    run.direction = (how & 1U) != 0 ? Direction::Decrypt : Direction::Encrypt;
    const bool onFiles = (how & 2U) != 0;
    const bool destinationExists = (how & 4U) != 0;
    run.fault = static_cast<Fault>((how >> 3U) % kFaults);
    // What shapes the run comes first, so that even a short input makes long runs of many
    // buffers: the length (the fuzzer's bytes lead the data, the rest is random), the buffer
    // size (mostly a few bytes, sometimes up to a kilobyte) and where the fault strikes.
    const std::size_t length = in.number(2) % 4097;
    const unsigned buffer = in.number(2);
    run.tuning.bufferSize = 1 + ((buffer & 0x8000U) != 0 ? buffer % 1024 : buffer % 64);
    const unsigned faultChoice = in.number(2);
    run.cut = length == 0 ? 0 : in.number(2) % length;
    run.options.threads = 1 + in.byte() % 4;
    run.tuning.split.lanes = 1 + in.byte() % 8;
    run.tuning.split.minSegment = 1 + in.number(2) % 1024;
    const unsigned bound = in.byte();
    const std::size_t bounds[] = {1, 16, 300, 4096};
    run.tuning.split.mergeBound = bounds[bound % 4];
    run.tuning.split.vectors = (bound & 4U) == 0;
    // Stretches laid out in slots from short ones on, half the time.
    run.tuning.split.minSlot = (bound & 8U) != 0 ? 1 + bound / 16 * 8 : 0;
    const unsigned keyKind = in.byte() % 4;
    run.key = &qandor::fuzz::keyFile(keyKind, in.byte() % 8);
    // Password lengths around the rules (0, 1, 255, 256, 257 ...), mostly short.
    const unsigned units = in.byte();
    const unsigned pwLength = (units & 0x80U) != 0 ? in.number(2) % 320 : units % 24;
    for (unsigned i = 0; i < pwLength; ++i) {
        run.pw.push_back(static_cast<char16_t>(in.number(1) * 257U + i));
    }
    const test::Bytes lead = in.rest();
    run.input = test::randomBytes(length, length);
    std::copy_n(lead.begin(), std::min(lead.size(), length), run.input.begin());
    // Most faults strike during the run, some only after its last buffer (so never).
    run.faultAt = faultChoice % static_cast<unsigned>(run.buffers() + 2);

    const core::Keyring key = test::keyringOf(*run.key, run.direction);
    run.expected = run.direction == Direction::Encrypt
                       ? test::referenceEncrypt(key, run.pw, run.input)
                       : test::referenceDecrypt(key, run.pw, run.input);
    run.options.stop = &run.stop;
    if (onFiles) {
        runOnFiles(run, destinationExists);
    } else {
        runInMemory(run);
    }
    return 0;
}
