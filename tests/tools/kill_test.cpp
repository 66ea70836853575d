// SPDX-License-Identifier: GPL-3.0-or-later
// Runs killed (SIGKILL) at random moments: whatever the moment, the destination's folder holds the
// old destination or the complete new one, and nothing else but the documented hidden file.
#include "core/files/files.h"
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;
using Clock = std::chrono::steady_clock;

constexpr int kKillsPerDirection = 30;

// A started qandor-bench; killed and reaped when the object goes, if it has not ended by then.
class Bench final {
public:
    explicit Bench(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> words{QANDOR_BENCH_EXE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        m_started = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Bench()
    {
        if (m_started && !m_reaped) {
            kill();
        }
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    bool started() const noexcept { return m_started; }
    // SIGKILL (harmless when it has already ended: it stays unreaped until then) and reaps it.
    // The wait status.
    int kill()
    {
        ::kill(m_pid, SIGKILL);
        return reap();
    }
    int reap()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_started = false;
    bool m_reaped = false;
};

class KilledRuns : public ::testing::TestWithParam<Direction> {
protected:
    KilledRuns()
    {
        fs::create_directory(out);
        writeFile(key, keyBytes);
        const Bytes plain = randomBytes(4 * (std::size_t{1} << 20U) + 17, 81);
        const Bytes cipher = referenceEncrypt(keyringOf(keyBytes, Direction::Encrypt), u"", plain);
        const bool encrypt = GetParam() == Direction::Encrypt;
        writeFile(source, encrypt ? plain : cipher);
        expected = encrypt ? cipher : plain;
    }

    std::vector<std::string> arguments() const
    {
        return {GetParam() == Direction::Encrypt ? "encrypt" : "decrypt",
                key.string(),
                source.string(),
                (out / "dest").string(),
                "--threads",
                "2"};
    }

    TempDir dir;
    const fs::path key = dir / "k.key";
    const fs::path source = dir / "source";
    const fs::path out = dir / "out"; // the destination's folder: nothing else is ever in it
    const Bytes keyBytes = randomKeyFile(80);
    const Bytes old = randomBytes(1000003, 82);
    Bytes expected;
};

TEST_P(KilledRuns, LeaveTheOldDestinationOrTheCompleteNewOneAndNothingElse)
{
    // Whole runs set the span the kill moments are drawn from, so they spread from the start to
    // the end (and a little past it) on a fast machine and a busy one alike: the median of three,
    // as one run alone may meet a burst of other work.
    std::vector<std::chrono::microseconds> spans;
    for (int whole = 0; whole < 3; ++whole) {
        const auto begun = Clock::now();
        Bench bench(arguments());
        ASSERT_TRUE(bench.started());
        const int status = bench.reap();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        spans.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun));
    }
    std::sort(spans.begin(), spans.end());
    const std::chrono::microseconds span = spans[1];
    ASSERT_EQ(readFile(out / "dest"), expected);

    std::mt19937_64 random(GetParam() == Direction::Encrypt ? 83 : 84);
    std::uniform_int_distribution<std::int64_t> moment(0, span.count() * 11 / 10);
    int oldKept = 0;
    int newWhole = 0;
    int hiddenWhole = 0;
    for (int kill = 0; kill < kKillsPerDirection; ++kill) {
        // Every other run replaces an old destination; the others make a new one.
        const bool replacing = kill % 2 == 0;
        fs::remove(out / "dest");
        if (replacing) {
            writeFile(out / "dest", old);
        }
        const auto after = std::chrono::microseconds(moment(random));
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(after.count()) +
                     " us, " + (replacing ? "replacing" : "new"));
        Bench bench(arguments());
        ASSERT_TRUE(bench.started());
        std::this_thread::sleep_for(after);
        const int status = bench.kill();
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;

        std::optional<Bytes> destination;
        bool oldSwappedOut = false;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            const bool hidden = name.starts_with(".qandor-") && name.ends_with(".tmp");
            if (name == "dest") {
                destination = readFile(entry.path());
            } else if (hidden && replacing && readFile(entry.path()) == expected) {
                // Killed between giving the complete file a hidden name and renaming it over the
                // old one: the one trace a replacement can leave, complete and safe to delete.
                ++hiddenWhole;
                fs::remove(entry.path());
            } else if (hidden && replacing && readFile(entry.path()) == old) {
                // Killed between exchanging the two names and removing the old file, which the
                // hidden name then holds; the new one must be in place.
                oldSwappedOut = true;
                ++hiddenWhole;
                fs::remove(entry.path());
            } else {
                ADD_FAILURE() << "left behind: " << name << ", " << fs::file_size(entry.path())
                              << " bytes";
                fs::remove(entry.path());
            }
        }
        if (oldSwappedOut) {
            ASSERT_EQ(destination, expected)
                << "the old file left its name, the new one is missing";
        }
        if (destination == expected) {
            ++newWhole;
        } else if (replacing) {
            ASSERT_EQ(destination, old) << "the old destination is gone or changed";
            ++oldKept;
        } else {
            ASSERT_FALSE(destination.has_value())
                << "a partial destination, " << destination->size() << " bytes";
            ++oldKept;
        }
    }
    // Where the kills fell depends on the machine; shown, not asserted.
    std::cout << "[ note ] " << kKillsPerDirection << " kills: " << oldKept
              << " before the commit (old or no destination), " << newWhole << " after it, "
              << hiddenWhole << " between the hidden link and the end of the swap\n";
}

// File systems without unnamed temporary files get a hidden one instead, which a kill leaves: it
// must be the only trace, and readable by its owner alone while it is partial. The tools cannot be
// told to use it, so a child writes through the same output file the routines use.
TEST(KilledRunsWithoutUnnamedFiles, LeaveAtMostOnePrivateHiddenFile)
{
    const TempDir dir;
    const Bytes data = randomBytes(4 * (std::size_t{1} << 20U), 85);
    const Bytes old = randomBytes(1000, 86);
    const auto write = [&] {
        core::OutputFile file(dir / "dest", core::TemporaryKind::Named);
        for (std::size_t at = 0; at < data.size(); at += 65536) {
            file.write(std::span(data).subspan(at, 65536));
        }
        file.commit();
    };
    const auto begun = Clock::now();
    ASSERT_EQ(runInChild([&] { return ioCodeOf(write); }, false), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun);

    std::mt19937_64 random(87);
    std::uniform_int_distribution<std::int64_t> moment(0, span.count() * 11 / 10);
    int leftovers = 0;
    int completeLeftovers = 0;
    for (int kill = 0; kill < 20; ++kill) {
        writeFile(dir / "dest", old);
        const auto after = std::chrono::microseconds(moment(random));
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(after.count()) +
                     " us");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::_exit(ioCodeOf(write));
        }
        std::this_thread::sleep_for(after);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "dest") {
                const Bytes bytes = readFile(entry.path());
                EXPECT_TRUE(bytes == old || bytes == data) << bytes.size() << " bytes";
                continue;
            }
            struct stat st {};
            ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
            EXPECT_TRUE(name.starts_with(".qandor-") && name.ends_with(".tmp")) << name;
            // Private while partial; once complete, it takes the destination's access just before
            // it is flushed and put in place, and a kill in that span leaves it so. Where the
            // names are exchanged, the hidden name holds the old file from the exchange until it
            // is removed, with the old file's own access, and the new one is in place.
            const Bytes bytes = readFile(entry.path());
            const bool complete = bytes == data;
            const bool oldSwappedOut = bytes == old && readFile(dir / "dest") == data;
            EXPECT_TRUE((st.st_mode & 07777) == 0600U || complete || oldSwappedOut) << name;
            ++leftovers;
            completeLeftovers += complete ? 1 : 0;
            fs::remove(entry.path());
        }
    }
    std::cout << "[ note ] 20 kills of the named fallback left " << leftovers
              << " hidden temporary files, " << completeLeftovers << " of them complete\n";
}

INSTANTIATE_TEST_SUITE_P(BothDirections, KilledRuns,
                         ::testing::Values(Direction::Encrypt, Direction::Decrypt),
                         [](const auto& param) {
                             return param.param == Direction::Encrypt ? std::string("Encrypt")
                                                                      : std::string("Decrypt");
                         });

} // namespace
} // namespace qandor::test
