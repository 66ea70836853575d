// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs a hostile world hands over (FIFOs, sockets, devices, /proc files, pipes, empty names),
// met by every front end: the window's command path, qandor-bench, qandor-cli and
// qandor-keygen --check. Each row has its outcome and a time limit, so a hang fails its row.
#include "command/command.h"
#include "core/errors/errors.h"
#include "support/process.h"
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;
using Arguments = std::vector<std::string>;

// Only ever reached when something blocks: every row ends in well under a second otherwise.
constexpr auto kRowLimit = std::chrono::seconds(30);
constexpr int kRefused = 200;    // the command path's child: an ERefused
constexpr int kOtherError = 201; // the command path's child: anything else

enum class Role { Key, Source, Destination, PasswordFile };

enum class FrontEnd { CommandPath, Bench, Cli, KeyCheck };

const char* nameOf(FrontEnd front)
{
    switch (front) {
    case FrontEnd::CommandPath:
        return "command path";
    case FrontEnd::Bench:
        return "qandor-bench";
    case FrontEnd::Cli:
        return "qandor-cli";
    case FrontEnd::KeyCheck:
        return "qandor-keygen --check";
    }
    return "?";
}

// How a front end ended: a tool's exit status and standard error; for the command path, 0 or 1
// and the text the window's error box shows.
struct Outcome {
    int status = -1;
    std::string err;
};

class HostileInputs : public ::testing::Test {
protected:
    HostileInputs()
    {
        fs::create_directory(out);
        writeFile(key, keyBytes);
        writeFile(source, plain);
    }

    // One command with `name` in `role` (the other inputs are good ones), output into `out`.
    Outcome run(FrontEnd front, Role role, const std::string& name,
                const std::optional<std::string>& input = std::nullopt) const
    {
        const std::string k = role == Role::Key ? name : key.string();
        const std::string s = role == Role::Source ? name : source.string();
        const std::string d = role == Role::Destination ? name : (out / "dest").string();
        switch (front) {
        case FrontEnd::CommandPath:
            return viaCommandPath(k, s, d);
        case FrontEnd::Bench: {
            Arguments args{"encrypt", k, s, d};
            if (role == Role::PasswordFile) {
                args.insert(args.end(), {"--password-file", name});
            }
            return viaTool(QANDOR_BENCH_EXE, args, input);
        }
        case FrontEnd::Cli: {
            Arguments args{"encrypt", "--key", k, "--output", d};
            if (role == Role::PasswordFile) {
                args.insert(args.end(), {"--password-file", name});
            }
            args.insert(args.end(), {"--", s});
            return viaTool(QANDOR_CLI_EXE, args, input);
        }
        case FrontEnd::KeyCheck:
            return viaTool(QANDOR_KEYGEN_EXE, {"--check", k}, input);
        }
        return {};
    }

    // The window's steps (Session over one file, with a log) in a child that an alarm ends, so a
    // blocking open fails the row instead of hanging the suite.
    Outcome viaCommandPath(const fs::path& k, const fs::path& s, const fs::path& d) const
    {
        const int code = runInChild(
            [&] {
                ::alarm(static_cast<unsigned>(kRowLimit.count()));
                core::packet sendme;
                try {
                    command::Session session(Direction::Encrypt, k, core::Password(),
                                             dir / "qandor.LOG", sendme);
                    session.process(s, d);
                } catch (const core::EInOutError& error) {
                    return error.ErrorCode();
                } catch (const core::ERefused&) {
                    return kRefused;
                } catch (...) {
                    return kOtherError;
                }
                return 0;
            },
            false);
        if (code == 0 || code >= kRefused) {
            return {code, ""};
        }
        return {1, core::withFullStop(core::ioErrorText(code)) + "\n"};
    }

    Outcome viaTool(const char* program, const Arguments& args,
                    const std::optional<std::string>& input) const
    {
        ToolOptions options;
        options.workingDirectory = dir.path();
        options.input = input;
        options.timeout = kRowLimit;
        const ToolRun run = runTool(program, args, options);
        EXPECT_FALSE(run.timedOut) << shown(args);
        EXPECT_EQ(run.signal, 0) << shown(args) << ": " << run;
        return {run.status, run.err};
    }

    // What standard error (or the error box) says when `name` in `role` is refused with `text`.
    static std::string refusal(FrontEnd front, Role role, const std::string& name,
                               const std::string& text)
    {
        switch (front) {
        case FrontEnd::CommandPath:
        case FrontEnd::Bench:
            return text + ".\n";
        case FrontEnd::Cli:
            return (role == Role::Source ? "" : "qandor-cli: ") + name + ": " + text + ".\n";
        case FrontEnd::KeyCheck: {
            std::string lower = text;
            lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
            return "Cannot check the key file \"" + name + "\": " + lower + ".\n";
        }
        }
        return {};
    }

    TempDir dir;
    const fs::path key = dir / "k.key";
    const fs::path source = dir / "plain";
    const fs::path out = dir / "out"; // the destination's folder, empty unless a run succeeds
    const Bytes keyBytes = randomKeyFile(71);
    const Bytes plain = randomBytes(50000, 72);
};

// A thread that writes `text` into the FIFO `name` once a reader opens it and then closes it, as
// a shell's `printf ... > fifo &` would; it gives up at the row's limit if nobody ever reads.
class FifoWriter final {
public:
    FifoWriter(const fs::path& name, std::string text)
        : m_thread([this, name, text = std::move(text)] {
              const auto deadline = std::chrono::steady_clock::now() + kRowLimit;
              while (!m_stop && std::chrono::steady_clock::now() < deadline) {
                  // Non-blocking: fails with ENXIO until a reader has it open.
                  const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      written = ::write(fd, text.data(), text.size()) ==
                                static_cast<ssize_t>(text.size());
                      ::close(fd);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {}
    ~FifoWriter()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    std::atomic<bool> written = false;

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST_F(HostileInputs, InputsThatAreNotRegularFilesAreRefusedAtOnceAndNothingIsWritten)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fed").c_str(), 0600), 0);
    // A FIFO with a writer and bytes waiting: refused all the same, never read. (The tools run
    // in processes of their own, which can open it since this one holds it for writing.)
    const int writer = ::open((dir / "fed").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (dir / "sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    fs::create_directory(dir / "folder");

    const struct {
        const char* what;
        std::string name;
    } inputs[] = {
        {"FIFO without a writer", (dir / "fifo").string()},
        {"FIFO with a writer", (dir / "fed").string()},
        {"listening socket", (dir / "sock").string()},
        {"device that never ends", "/dev/zero"},
        {"device that is always empty", "/dev/null"},
        // Regular and empty by its size, yet full of text when read.
        {"a /proc file", "/proc/self/status"},
        {"folder", (dir / "folder").string()},
    };
    const struct {
        FrontEnd front;
        Role role;
    } uses[] = {
        {FrontEnd::CommandPath, Role::Key}, {FrontEnd::CommandPath, Role::Source},
        {FrontEnd::Bench, Role::Key},       {FrontEnd::Bench, Role::Source},
        {FrontEnd::Cli, Role::Key},         {FrontEnd::Cli, Role::Source},
        {FrontEnd::KeyCheck, Role::Key},
    };
    for (const auto& input : inputs) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(input.what) +
                         (use.role == Role::Key ? " as key, " : " as source, ") +
                         nameOf(use.front));
            // The folder is refused earlier by two front ends, with words of their own.
            if (input.name == (dir / "folder").string() &&
                (use.front == FrontEnd::KeyCheck ||
                 (use.front == FrontEnd::Cli && use.role == Role::Source))) {
                continue;
            }
            const Outcome outcome = run(use.front, use.role, input.name);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, refusal(use.front, use.role, input.name, "File access denied"));
            EXPECT_TRUE(fs::is_empty(out));
        }
    }
    // The output folders qandor-cli makes for a file go again when the file fails.
    const std::string fifo = (dir / "fifo").string();
    const Outcome into = viaTool(
        QANDOR_CLI_EXE,
        {"encrypt", "--key", key.string(), "--into", (out / "new" / "deeper").string(), "--", fifo},
        std::nullopt);
    EXPECT_EQ(into.status, 1);
    EXPECT_EQ(into.err, fifo + ": File access denied.\n");
    EXPECT_TRUE(fs::is_empty(out));
    ::close(writer);
    ::close(listener);
}

TEST_F(HostileInputs, APasswordFileIsReadToItsEndWhateverItsKind)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto encrypted = [&](std::u16string_view password) {
        return referenceEncrypt(keyringOf(keyBytes, Direction::Encrypt), password, plain);
    };
    // Every tool drops one final line break, the one a shell's echo or an editor adds.
    const struct {
        const char* what;
        FrontEnd front;
        std::string name;
        bool fifo;
        std::u16string password;
    } table[] = {
        {"a pipe as standard input", FrontEnd::Bench, "/dev/stdin", false, u"s\u00e9cret"},
        {"a pipe as standard input", FrontEnd::Cli, "/dev/stdin", false, u"s\u00e9cret"},
        {"a named pipe, written once opened", FrontEnd::Bench, (dir / "fifo").string(), true,
         u"s\u00e9cret"},
        {"a named pipe, written once opened", FrontEnd::Cli, (dir / "fifo").string(), true,
         u"s\u00e9cret"},
        {"a device that is always empty: no password", FrontEnd::Bench, "/dev/null", false, u""},
    };
    const std::string text = "s\u00e9cret\n";
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.what) + ", " + nameOf(row.front));
        fs::remove(out / "dest");
        std::optional<FifoWriter> writer;
        if (row.fifo) {
            writer.emplace(row.name, text);
        }
        const Outcome outcome = run(row.front, Role::PasswordFile, row.name,
                                    row.fifo ? std::nullopt : std::optional(text));
        writer.reset();
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(readFile(out / "dest"), encrypted(row.password));
    }
}

TEST_F(HostileInputs, AnEmptyNameIsAUsageErrorOrAClearOne)
{
    // The tools: a wrong command line (exit status 2), whichever name is empty.
    const std::string k = key.string();
    const std::string s = source.string();
    const std::string d = (out / "dest").string();
    const struct {
        const char* program;
        Arguments args;
    } tools[] = {
        {QANDOR_BENCH_EXE, {"encrypt", "", s, d}},
        {QANDOR_BENCH_EXE, {"encrypt", k, "", d}},
        {QANDOR_BENCH_EXE, {"decrypt", k, s, ""}},
        {QANDOR_BENCH_EXE, {"encrypt", k, s, d, "--password-file", ""}},
        {QANDOR_CLI_EXE, {"encrypt", "--key", "", s}},
        {QANDOR_CLI_EXE, {"encrypt", "--key=", s}},
        {QANDOR_CLI_EXE, {"encrypt", "--key", k, ""}},
        {QANDOR_CLI_EXE, {"encrypt", "--key", k, "--output", "", s}},
        {QANDOR_CLI_EXE, {"encrypt", "--key", k, "--into", "", s}},
        {QANDOR_CLI_EXE, {"encrypt", "--key", k, "--log=", s}},
        {QANDOR_CLI_EXE, {"encrypt", "--key", k, "--password-file", "", s}},
        {QANDOR_KEYGEN_EXE, {"--check", ""}},
        {QANDOR_KEYGEN_EXE, {""}},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(fs::path(tool.program).filename().string() + " " + shown(tool.args));
        const Outcome outcome = viaTool(tool.program, tool.args, std::nullopt);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err, "");
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k.key", "out", "plain"}));
    }

    // The command path (the window never hands it an empty name, but a caller may): a name that
    // names no file, and nothing written.
    for (const Role role : {Role::Key, Role::Source, Role::Destination}) {
        SCOPED_TRACE(role == Role::Key      ? "empty key name"
                     : role == Role::Source ? "empty source name"
                                            : "empty destination name");
        const Outcome outcome = run(FrontEnd::CommandPath, role, "");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "Invalid filename.\n");
        EXPECT_TRUE(fs::is_empty(out));
    }
    // (The source's attempt is logged, as every attempt past the key is.)
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k.key", "out", "plain", "qandor.LOG"}));
}

} // namespace
} // namespace qandor::test
