// SPDX-License-Identifier: GPL-3.0-or-later
// Several files in one command: what a selection stands for, where outputs go, what is refused
// before anything is written, and how a run ends (failures listed, a stop that keeps finished
// files and leaves no partial one, one log entry per file).
#include "command/batch.h"
#include "core/errors/errors.h"
#include "log/log.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

// A failure or a refusal as the tools print it ("" for none).
std::string shown(const core::Fault& error)
{
    return core::withFullStop(error.english());
}
std::string shown(const std::optional<core::Fault>& error)
{
    return error ? shown(*error) : std::string();
}

std::vector<std::string> relatives(const std::vector<command::SourceFile>& files)
{
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(slashed(file.relative()));
    }
    return names;
}

#ifndef _WIN32
// Removes everything in the open folder `folder`, by names relative to it, however deep.
void removeBelow(int folder)
{
    DIR* entries = ::fdopendir(::dup(folder));
    ASSERT_NE(entries, nullptr);
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub >= 0) {
            removeBelow(sub);
            ::close(sub);
            EXPECT_EQ(::unlinkat(folder, name.c_str(), AT_REMOVEDIR), 0);
        } else {
            EXPECT_EQ(::unlinkat(folder, name.c_str(), 0), 0);
        }
    }
    ::closedir(entries);
}
#endif

class Batch : public ::testing::Test {
protected:
    Batch()
    {
        log::setClock([] {
            using namespace std::chrono;
            return sys_days{year{2024} / March / 14} + hours{9} + minutes{26} + seconds{53};
        });
        writeFile(key, keyBytes);
        fs::create_directories(docs / "sub" / "deeper");
        // Mixed sizes, names with spaces, non-ASCII letters and a leading dash.
        for (const auto& [name, size] : files) {
            writeFile(below(docs, name), randomBytes(size, size + 1));
        }
    }
    ~Batch() override { log::setClock({}); }

    std::string logText() const { return textOf(logName); }

    command::BatchResult run(Direction direction, const std::vector<command::PlannedFile>& plan,
                             const command::BatchOptions& options = {},
                             std::u16string password = u"pw")
    {
        command::Session session(direction, key, core::Password(password), logName, sendme);
        return command::runBatch(session, plan, options);
    }

    TempDir dir;
    const fs::path key = dir / "office.ke\u00FF";
    const fs::path logName = dir / "qandor.LOG";
    const fs::path docs = dir / "docs";
    const fs::path out = dir / "out";
    const Bytes keyBytes = randomKeyFile(5);
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"empty", 0},
        {"one byte", 1},
        {"sub/-dash \u00E9t\u00E9.txt", 70000},
        {"sub/deeper/big.bin", 3 * kMiB + 5},
    };
    core::packet sendme;
};

TEST_F(Batch, AFolderStandsForItsRegularFilesAtAnyDepthWithoutFollowingLinksToFolders)
{
#ifndef _WIN32 // symbolic links need a privilege on Windows, which has no FIFOs either
    fs::create_directory_symlink(docs / "sub", docs / "link to sub");
    fs::create_symlink(docs / "one byte", docs / "link to file");
    fs::create_symlink(docs / "missing", docs / "dangling");
    ASSERT_EQ(::mkfifo((docs / "pipe").c_str(), 0600), 0);
#endif
    writeFile(dir / "loose.txt", {1, 2, 3});

    const command::Expansion found =
        command::expandSources({docs, dir / "loose.txt", dir / "missing.txt", docs / "empty"});
    EXPECT_TRUE(found.failures.empty());
    // Name order inside a folder; files named by themselves keep their place; a file named twice
    // (here through its folder and by itself) is taken once; a missing file is kept, to fail with
    // its own error.
    std::vector<std::string> expected{"empty",
                                      "link to file",
                                      "one byte",
                                      "sub/-dash \u00E9t\u00E9.txt",
                                      "sub/deeper/big.bin",
                                      "loose.txt",
                                      "missing.txt"};
    if (kWindows) {
        expected.erase(expected.begin() + 1);
    }
    EXPECT_EQ(relatives(found.files), expected);
    EXPECT_EQ(found.files.front().path(), docs / "empty");
    EXPECT_EQ(found.files[kWindows ? 2 : 3].shown(),
              docs / fromUtf8("sub/-dash \u00E9t\u00E9.txt"));
}

TEST_F(Batch, OutputsGoIntoAFolderKeepingSubFoldersOrBesideEachSource)
{
    const auto sources = command::expandSources({docs}).files;
    const auto into =
        command::planOutputs(sources, Direction::Encrypt, {out, std::nullopt}, key, logName);
    const auto beside = command::planOutputs(sources, Direction::Decrypt, {}, key, logName);
    ASSERT_EQ(into.size(), 4U);
    ASSERT_EQ(beside.size(), 4U);
    EXPECT_EQ(into[0].destination(), out / "E_empty");
    EXPECT_EQ(into[2].destination(), out / fromUtf8("sub/E_-dash \u00E9t\u00E9.txt"));
    EXPECT_EQ(into[3].destination(), out / "sub/deeper/E_big.bin");
    EXPECT_EQ(into[3].size, 3 * kMiB + 5);
    EXPECT_EQ(beside[3].destination(), docs / "sub/deeper/D_big.bin");
    for (const auto& file : into) {
        EXPECT_FALSE(file.exists);
        EXPECT_FALSE(file.refusal);
    }
}

TEST_F(Batch, PlannedOutputsThatExistOrWouldDestroyAnInputAreFoundBeforeAnythingIsWritten)
{
    writeFile(docs / "E_empty", {9});
    if (kWindows) { // symbolic links need a privilege there: a second name of the key instead
        fs::create_hard_link(key, docs / "E_one byte");
    } else {
        fs::create_symlink(key, docs / "E_one byte"); // the output is the key
    }
    fs::create_directories(dir / "twin");
    writeFile(dir / "twin/big.bin", {1});
    fs::create_directories(dir / "a");
    writeFile(dir / "a/x", {1});
    writeFile(dir / "a/E_x", {2}); // an earlier output of a/x: refreshed, not a source
    writeFile(dir / "a/y", {3});
    fs::create_hard_link(dir / "a/y", dir / "a/E_z"); // another source under the output's name
    writeFile(dir / "a/z", {4});
    fs::create_directories(dir / "a/E_w");
    writeFile(dir / "a/w", {5});
    writeFile(dir / "a/.qandor-0123456789abcdef.tmp", {6}); // left by a killed run
    // Fits, but not with its prefix (Windows counts whole paths instead: see the name rule).
    const std::string tooLong(254, 'n');
    if (!kWindows) {
        writeFile(dir / "a" / tooLong, {7});
    }
    const std::vector<command::SourceFile> sources =
        command::expandSources(
            {docs / "empty", docs / "one byte", docs / "sub", dir / "twin", dir / "a"})
            .files;
    const auto plan =
        command::planOutputs(sources, Direction::Encrypt, {}, key, std::optional(logName));
    std::vector<std::string> seen;
    for (const auto& file : plan) {
        seen.push_back(slashed(file.source.relative()) + (file.exists ? " exists" : "") + " | " +
                       shown(file.refusal));
    }
    std::vector<std::string> expected{
        "empty exists | ",
        "one byte exists | The destination is the key file.",
        "-dash \u00E9t\u00E9.txt | ",
        "deeper/big.bin | ",
        "big.bin | ",
        tooLong + " | The destination's name is too long for its folder.",
        "w exists | A folder has the destination's name.",
        "x exists | ",
        "y | ",
        "z exists | The destination is one of the files to process.",
    };
    if (kWindows) {
        expected.erase(expected.begin() + 5);
    }
    EXPECT_EQ(seen, expected);

    // Into one folder, two sources of the same name collide; the log is refused like the key.
    writeFile(docs / "log-source", {});
    writeFile(dir / "D_log-source", {}); // the log
    const auto into = command::planOutputs(
        command::expandSources({docs / "sub/deeper", dir / "twin", docs / "log-source"}).files,
        Direction::Decrypt, {dir.path(), std::nullopt}, key, dir / "D_log-source");
    ASSERT_EQ(into.size(), 3U);
    EXPECT_FALSE(into[0].refusal);
    EXPECT_EQ(shown(into[1].refusal), "Another file of this batch has the same destination.");
    EXPECT_EQ(shown(into[2].refusal), "The destination is the log file.");

    // One source with its own name given as its output is refused, not taken for an earlier
    // output of the batch and silently left out.
    const auto self =
        command::planOutputs({{docs / "one byte", docs / "one byte", "one byte"}},
                             Direction::Encrypt, {std::nullopt, docs / "one byte"}, key, logName);
    ASSERT_EQ(self.size(), 1U);
    EXPECT_EQ(shown(self[0].refusal), "The destination is the source file.");
}

TEST_F(Batch, RoundTripMatchesSingleFileRunsAndLogsEachFileOnce)
{
    const auto sources = command::expandSources({docs}).files;
    const auto plan =
        command::planOutputs(sources, Direction::Encrypt, {out, std::nullopt}, key, logName);
    std::vector<std::pair<std::size_t, std::uint64_t>> starts; // file, overall bytes done then
    std::size_t current = plan.size();
    std::uint64_t lastDone = 0;
    std::uint64_t total = 0;
    command::BatchOptions options;
    options.progress = [&](const command::BatchProgress& at) {
        EXPECT_GE(at.done, lastDone); // overall progress never goes back
        lastDone = at.done;
        total = at.total;
        if (at.index != current) {
            current = at.index;
            EXPECT_EQ(at.fileDone, 0U);
            starts.emplace_back(at.index, at.done);
        }
    };
    const auto result = run(Direction::Encrypt, plan, options);
    EXPECT_EQ(result.written, 4U);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(total, 3 * kMiB + 5 + 70000 + 1);
    EXPECT_EQ(lastDone, total);
    EXPECT_EQ(starts, (std::vector<std::pair<std::size_t, std::uint64_t>>{
                          {0, 0}, {1, 0}, {2, 1}, {3, 70001}}));

    std::string expectedLog;
    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        const fs::path encrypted = below(out, withPrefix("E_", name));
        fs::create_directories(dir / "single");
        EXPECT_EQ(readFile(encrypted), runOnFiles(dir / "single", Direction::Encrypt, keyBytes,
                                                  u"pw", readFile(below(docs, name))));
        // The moment in the system's short date and long time (see the log's tests).
        const std::string moment = kWindows ? "3/14/2024 @ 9:26:53 AM" : "03/14/24 @ 09:26:53";
        expectedLog += (expectedLog.empty() ? "" : std::string(50, '*') + "\r\n") + moment +
                       " | Using Key | office.ke\u00FF\r\nInput File | " + utf8(below(docs, name)) +
                       "\r\nOutput File | " + utf8(encrypted) + "\r\nEncrypt | Password Used\r\n";
    }
    EXPECT_EQ(logText(), expectedLog);

    // And back, beside each encrypted file.
    const auto back = command::planOutputs(command::expandSources({out}).files, Direction::Decrypt,
                                           {}, key, logName);
    EXPECT_TRUE(run(Direction::Decrypt, back).failures.empty());
    for (const auto& [name, size] : files) {
        EXPECT_EQ(readFile(below(out, withPrefix("D_E_", name))), readFile(below(docs, name)));
    }
}

// Whether an output may take a name is decided when it is committed, not once when planning:
// a file that appears meanwhile (another job's, or another output of this batch under a name
// that leads to the same file) is kept, whether or not replacing was chosen.
TEST_F(Batch, AnOutputNeverReplacesAFileThatTookItsNameAfterPlanning)
{
    writeFile(dir / "a", {1});
    writeFile(dir / "b", {2});
    writeFile(dir / "c", {3});
    fs::create_directories(out);
    writeFile(out / "E_c", {9}); // there when planned: the one file that may be replaced
    // E_b leads to E_a, as two names that differ only in case do on such a file system.
    if (kWindows) {
        GTEST_SKIP() << "symbolic links need a privilege on Windows";
    }
    fs::create_symlink("E_a", out / "E_b");
    const auto plan =
        command::planOutputs(command::expandSources({dir / "a", dir / "b", dir / "c"}).files,
                             Direction::Encrypt, {out, std::nullopt}, key, logName);
    ASSERT_EQ(plan.size(), 3U);
    EXPECT_FALSE(plan[0].exists);
    EXPECT_TRUE(plan[2].exists);
    command::BatchOptions options;
    // While c runs, another job puts its own file in the place of the one seen when planned.
    options.progress = [&](const command::BatchProgress& at) {
        if (at.index == 2 && at.fileDone == 0) {
            fs::rename(out / "E_c", dir / "old E_c"); // kept, so its inode number stays taken
            writeFile(out / "E_c", {8});
        }
    };
    const auto result = run(Direction::Encrypt, plan, options); // Replace chosen for all
    EXPECT_EQ(result.written, 1U);
    ASSERT_EQ(result.failures.size(), 2U);
    const std::string taken = "The destination already exists and was left as it is.";
    EXPECT_EQ(result.failures[0].file, dir / "b");
    EXPECT_EQ(shown(result.failures[0].error), taken);
    EXPECT_EQ(result.failures[1].file, dir / "c");
    EXPECT_EQ(shown(result.failures[1].error), taken);
    fs::create_directories(dir / "single");
    EXPECT_EQ(readFile(out / "E_a"),
              runOnFiles(dir / "single", Direction::Encrypt, keyBytes, u"pw", {1}));
    EXPECT_EQ(readFile(out / "E_c"), Bytes{8});
    EXPECT_EQ(tree(out), (std::vector<std::string>{"E_a", "E_b", "E_c"}));
    EXPECT_EQ(readFile(dir / "old E_c"), Bytes{9});
}

TEST_F(Batch, TheKeyOrTheLogUnderAnotherNameIsRefusedWhenPlannedAndWhenItsFileStarts)
{
    // Planned: the key reached through a second name, or through a link to its folder.
    writeFile(dir / "k", {1});
    writeFile(dir / "E_k", {2}); // the key of this plan
    fs::create_hard_link(dir / "E_k", docs / "E_empty");
    std::vector<std::pair<fs::path, fs::path>> planned{{docs / "empty", docs}};
    if (!kWindows) { // symbolic links need a privilege there
        fs::create_directory_symlink(dir.path(), dir / "via");
        planned.emplace_back(dir / "k", dir / "via");
    }
    for (const auto& [source, into] : planned) {
        SCOPED_TRACE(slashed(into));
        const auto plan =
            command::planOutputs(command::expandSources({source}).files, Direction::Encrypt,
                                 {into, std::nullopt}, dir / "E_k", logName);
        ASSERT_EQ(plan.size(), 1U);
        EXPECT_EQ(shown(plan[0].refusal), "The destination is the key file.");
    }
    fs::remove(docs / "E_empty");

    // Free when planned, the key's or the log's other name by the time the file starts.
    writeFile(logName, {});
    const auto plan =
        command::planOutputs(command::expandSources({docs / "empty", docs / "one byte"}).files,
                             Direction::Encrypt, {}, key, logName);
    ASSERT_EQ(plan.size(), 2U);
    EXPECT_FALSE(plan[0].refusal || plan[1].refusal);
    fs::create_hard_link(key, docs / "E_empty");
    if (kWindows) {
        fs::create_hard_link(logName, docs / "E_one byte");
    } else {
        fs::create_symlink(logName, docs / "E_one byte");
    }
    const auto result = run(Direction::Encrypt, plan);
    EXPECT_EQ(result.written, 0U);
    ASSERT_EQ(result.failures.size(), 2U);
    EXPECT_EQ(shown(result.failures[0].error), "The destination is the key file.");
    EXPECT_EQ(shown(result.failures[1].error), "The destination is the log file.");
    EXPECT_EQ(readFile(key), keyBytes);
    EXPECT_EQ(logText(), "");
}

TEST_F(Batch, AnUnreadableSourceFailsAloneAndIsListed)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: permission bits and a forked unprivileged child (Windows "
                    "twin: CliTest.ASourceHeldByAnotherProgramFailsAloneAndIsListed)";
#else
    // Run as an unprivileged user: root reads any file whatever its mode.
    fs::permissions(docs / "sub/-dash \u00E9t\u00E9.txt", fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all); // the outputs' folder is made in it
    const int status = runInChild(
        [&] {
            const auto plan =
                command::planOutputs(command::expandSources({docs}).files, Direction::Encrypt,
                                     {out, std::nullopt}, key, std::nullopt);
            command::Session session(Direction::Encrypt, key, core::Password(), std::nullopt,
                                     sendme);
            const auto result = command::runBatch(session, plan);
            const bool listed = result.failures.size() == 1 &&
                                result.failures[0].file == docs / "sub/-dash \u00E9t\u00E9.txt" &&
                                shown(result.failures[0].error) == "File access denied.";
            return listed && result.written == 3 && !result.stopped ? 0 : 1;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tree(out),
              (std::vector<std::string>{"E_empty", "E_one byte", "sub/deeper/E_big.bin"}));
#endif
}

TEST_F(Batch, AFolderThatCannotBeReadIsListedAndTheRestIsTaken)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: permission bits and a forked unprivileged child";
#else
    fs::permissions(docs / "sub/deeper", fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all);
    const int status = runInChild(
        [&] {
            const auto found = command::expandSources({docs});
            const bool ok =
                found.failures.size() == 1 && found.failures[0].file == docs / "sub/deeper" &&
                shown(found.failures[0].error) == "File access denied." &&
                relatives(found.files) ==
                    std::vector<std::string>{"empty", "one byte", "sub/-dash \u00E9t\u00E9.txt"};
            return ok ? 0 : 1;
        },
        true);
    fs::permissions(docs / "sub/deeper", fs::perms::owner_all);
    EXPECT_EQ(status, 0);
#endif
}

// Nothing the walk lists is left out in silence: a folder that can be listed but not entered
// shows each name in it as a failure with its cause, and so does a file whose full path is longer
// than the system takes (the Windows twins: tests/tools/windows_paths_test.cpp).
TEST_F(Batch, EveryNameListedThatCannotBeLookedAtIsAFailure)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: permission bits, PATH_MAX and a forked unprivileged child";
#else
    // Read but not execute: its names can be listed, but nothing in it looked at.
    fs::permissions(docs / "sub",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    const int status = runInChild(
        [&] {
            const auto found = command::expandSources({docs});
            const bool ok =
                found.failures.size() == 2 &&
                found.failures[0].file == docs / fromUtf8("sub/-dash \u00E9t\u00E9.txt") &&
                shown(found.failures[0].error) == "File access denied." &&
                found.failures[1].file == docs / "sub/deeper" &&
                shown(found.failures[1].error) == "File access denied." &&
                relatives(found.files) == std::vector<std::string>{"empty", "one byte"};
            return ok ? 0 : 1;
        },
        true);
    fs::permissions(docs / "sub", fs::perms::owner_all);
    EXPECT_EQ(status, 0);

    // Folders down to a full path of 3,990 bytes, made one at a time relative to the last (no
    // absolute name could reach them), so the last one can still be listed, and a file there of
    // a 200-byte name, whose full path passes PATH_MAX.
    fs::create_directories(dir / "deep");
    int at = ::open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    std::string shownDeep = "deep";
    const auto enter = [&](const std::string& name) {
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0700), 0);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
        shownDeep += "/" + name;
    };
    constexpr std::size_t kFolderLength = 3990;
    const std::string part(100, 'd');
    std::size_t length = utf8(dir / "deep").size();
    for (; length + part.size() + 1 <= kFolderLength - 100; length += part.size() + 1) {
        enter(part);
    }
    enter(std::string(kFolderLength - length - 1, 'e'));
    const std::string fileName(200, 'f');
    const int file = ::openat(at, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(at);
    static_assert(kFolderLength + 1 + 200 >= PATH_MAX);
    const auto found = command::expandSources({dir / "deep"});
    // Taken apart relative to each folder too: the temporary folder's own removal could not.
    const int top = ::open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    removeBelow(top);
    ::close(top);
    EXPECT_TRUE(found.files.empty());
    ASSERT_EQ(found.failures.size(), 1U);
    EXPECT_EQ(found.failures[0].file, dir / (shownDeep + "/" + fileName));
    EXPECT_EQ(shown(found.failures[0].error), "Invalid filename.");
#endif
}

TEST_F(Batch, AStopLeavesNoPartialFileAndKeepsTheFinishedOnes)
{
    const auto plan = command::planOutputs(command::expandSources({docs}).files, Direction::Encrypt,
                                           {out, std::nullopt}, key, logName);
    std::atomic<bool> stop{false};
    command::BatchOptions options;
    options.stop = &stop;
    // Stop half way through the big file, the last one.
    options.progress = [&](const command::BatchProgress& at) {
        if (at.index == 3 && at.fileDone >= kMiB) {
            stop.store(true);
        }
    };
    const auto result = run(Direction::Encrypt, plan, options);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.written, 3U);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(tree(out),
              (std::vector<std::string>{"E_empty", "E_one byte", "sub/E_-dash \u00E9t\u00E9.txt"}));
    // The stopped file was begun, so its entry is there: the log records attempts.
    const std::string text = logText();
    EXPECT_NE(text.find("Input File | " + utf8(below(docs, "sub/deeper/big.bin"))),
              std::string::npos);

    // A stop before a file starts: nothing more is begun or logged.
    fs::remove_all(out);
    fs::remove(logName);
    stop.store(true);
    const auto none = run(Direction::Encrypt, plan, options);
    EXPECT_TRUE(none.stopped);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(logText(), "");
}

// A stop asked for while a large tree is planned acts between two files, not once planning ends.
TEST_F(Batch, AStopEndsPlanningBetweenTwoFiles)
{
    const auto sources = command::expandSources({docs}).files;
    std::atomic<bool> stop{true};
    EXPECT_THROW(static_cast<void>(command::planOutputs(sources, Direction::Encrypt,
                                                        {out, std::nullopt}, key, logName, &stop)),
                 core::ECancelled);
    stop = false;
    EXPECT_EQ(
        command::planOutputs(sources, Direction::Encrypt, {out, std::nullopt}, key, logName, &stop)
            .size(),
        sources.size());
}

// A stop asked for while a large tree is walked acts at the next name, not once the walk ends:
// raised by the walk's seam half way through, no further name is looked at.
TEST_F(Batch, AStopEndsTheWalkAtTheNextName)
{
    const fs::path tree = dir / "tree";
    for (int folder = 0; folder < 4; ++folder) {
        fs::create_directories(tree / std::to_string(folder));
        for (int file = 0; file < 50; ++file) {
            writeFile(tree / std::to_string(folder) / std::to_string(file), {});
        }
    }
    struct Case {
        std::size_t stopAt; // names looked at when the stop is raised (0: raised before the walk)
    };
    for (const Case& c : {Case{0}, Case{1}, Case{75}, Case{203}}) {
        SCOPED_TRACE(c.stopAt);
        std::atomic<bool> stop{c.stopAt == 0};
        std::size_t looked = 0;
        const command::NameWatch looking = [&](const fs::path&) {
            if (++looked == c.stopAt) {
                stop = true;
            }
        };
        EXPECT_THROW(static_cast<void>(command::expandSources({tree}, {}, &stop, looking)),
                     core::ECancelled);
        EXPECT_EQ(looked, c.stopAt);
    }
    // Unstopped, the same walk looks at every name (the 4 folders and their 200 files) once.
    std::size_t looked = 0;
    std::atomic<bool> stop{false};
    EXPECT_EQ(
        command::expandSources({tree}, {}, &stop, [&](const fs::path&) { ++looked; }).files.size(),
        200U);
    EXPECT_EQ(looked, 204U);
}

TEST_F(Batch, AKeyThatCannotBeReadFailsTheWholeBatchBeforeAnythingIsWritten)
{
    fs::remove(key);
    const auto plan = command::planOutputs(command::expandSources({docs}).files, Direction::Decrypt,
                                           {out, std::nullopt}, key, logName);
    EXPECT_EQ(ioCodeOf([&] { run(Direction::Decrypt, plan); }), 2);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(logText(), "");
}

} // namespace
} // namespace qandor::test
