// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli as scripts and people run it: the built program in a process of its own, with its
// exit status, standard error and the files it leaves. On Windows (under wine) the cases whose
// point carries over run through the tests' tool runner; those that need fork, setuid, POSIX
// signals or a pseudo-terminal skip themselves there with the reason.
#include "core/text/text.h"
#include "support/process.h"
#include "support/test_support.h"
#include "support/waits.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "support/mounts.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

// How long a run of the program may take before the test gives up on it.
std::chrono::milliseconds timeOut()
{
    return scaled(std::chrono::minutes(2));
}

// The time stamp of a log entry: the system's short date and long time (see the log's tests).
const char* const kStamp = kWindows ? R"(\d{1,2}/\d{1,2}/\d{4} @ \d{1,2}:\d\d:\d\d [AP]M)"
                                    : R"(\d\d/\d\d/\d\d @ \d\d:\d\d:\d\d)";

// Where the program would keep its log by default: below HOME on Linux (the runs below give it
// the test's folder), below the local application data on Windows (the test's own, see
// isolated_home.cpp).
fs::path defaultLogPlace(const fs::path& home)
{
    if (kWindows) {
        const char* local = std::getenv("LOCALAPPDATA");
        return local != nullptr ? fromUtf8(local) : home;
    }
    return home / ".local";
}

#ifdef _WIN32
// One run of the program: started in `folder`, standard output and error gathered, ended by
// itself or killed after the time-out. Windows has no fork: the tests' tool runner starts it, in
// the test's own temporary profile, and none of the POSIX-only options apply.
class Cli final {
public:
    struct Options {};

    Cli(const fs::path& folder, const std::vector<std::string>& args, const Options& /*options*/)
    {
        ToolOptions options;
        options.workingDirectory = folder;
        options.timeout = timeOut();
        m_run = runTool(QANDOR_CLI_EXE, args, options);
    }

    // The exit status; -1 after a time-out.
    int wait()
    {
        if (m_run.timedOut) {
            ADD_FAILURE() << "qandor-cli did not end in time";
            return -1;
        }
        stdErr = m_run.err;
        stdOut = m_run.out;
        return m_run.status;
    }

    std::string stdOut;
    std::string stdErr;

private:
    ToolRun m_run;
};

#else
// One run of the program: started in `folder` with its own HOME, standard output and error
// going to files, ended by itself or killed after the time-out.
class Cli final {
public:
    struct Options {
        bool asNobody = false;
        std::vector<std::string> environment; // NAME=value, added
        const char* program = QANDOR_CLI_EXE;
        // A pseudo-terminal's name: the program's controlling terminal (and standard error when
        // `terminalErr`).
        std::string terminal;
        bool terminalErr = false;
    };

    Cli(const fs::path& folder, const std::vector<std::string>& args, const Options& options)
        : m_out(folder / ".stdout"), m_err(folder / ".stderr")
    {
        m_pid = ::fork();
        if (m_pid < 0) {
            throw std::runtime_error("fork failed");
        }
        if (m_pid == 0) {
            start(folder, args, options);
        }
    }
    ~Cli()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Cli(const Cli&) = delete;
    Cli& operator=(const Cli&) = delete;

    void signal(int number) const { ::kill(m_pid, number); }

    // Waits until the kernel shows the program waiting in `where` (/proc/PID/wchan).
    bool waitUntilBlockedIn(const std::string& where) const
    {
        const fs::path wchan = "/proc/" + std::to_string(m_pid) + "/wchan";
        const auto deadline = std::chrono::steady_clock::now() + timeOut();
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream file(wchan); // /proc's files tell no size: read as a stream
            std::string seen;
            if (std::getline(file, seen) && seen == where) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The exit status; -1 after a time-out, 1000 + N when signal N ended it.
    int wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + timeOut();
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "qandor-cli did not end in time";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_ended = true;
        stdErr = textOf(m_err);
        stdOut = textOf(m_out);
        fs::remove(m_err);
        fs::remove(m_out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    std::string stdOut;
    std::string stdErr;

private:
    [[noreturn]] void start(const fs::path& folder, const std::vector<std::string>& args,
                            const Options& options) const
    {
        const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(folder.c_str()) != 0) {
            ::_exit(250);
        }
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        if (!options.terminal.empty()) {
            // A new session whose first terminal opened becomes its controlling one (/dev/tty).
            const int tty = ::setsid() < 0 ? -1 : ::open(options.terminal.c_str(), O_RDWR);
            if (tty < 0 || (options.terminalErr && ::dup2(tty, 2) < 0)) {
                ::_exit(250);
            }
        }
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("TZ", "UTC", 1);
        for (const std::string& variable : options.environment) {
            ::putenv(const_cast<char*>(variable.c_str()));
        }
        if (options.asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(250);
        }
        std::vector<char*> argv{const_cast<char*>(options.program)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(options.program, argv.data());
        ::_exit(251);
    }

    fs::path m_out;
    fs::path m_err;
    pid_t m_pid = -1;
    bool m_ended = false;
};

#endif

class CliTest : public ::testing::Test {
protected:
    CliTest()
    {
        // Open to everybody: some runs drop to an unprivileged user.
        fs::permissions(dir.path(), fs::perms::all);
        writeFile(key, keyBytes);
        fs::create_directories(docs / "sub" / "deeper");
        for (const auto& [name, size] : files) {
            writeFile(below(docs, name), randomBytes(size, size + 7));
        }
        // The password with a final CR LF, which is not part of it.
        const std::string typed = "p\u00E4ss w\u00F6rd\r\n";
        writeFile(passwordFile, Bytes(typed.begin(), typed.end()));
    }

    int run(const std::vector<std::string>& args, const Cli::Options& options = {})
    {
        Cli cli(dir.path(), args, options);
        const int status = cli.wait();
        err = cli.stdErr;
        out = cli.stdOut;
        return status;
    }

    Bytes single(Direction direction, const Bytes& input, std::u16string_view pw)
    {
        fs::create_directories(dir / "single");
        return runOnFiles(dir / "single", direction, keyBytes, pw, input);
    }

    TempDir dir;
    const fs::path key = dir / "office.ke\u00FF";
    const fs::path passwordFile = dir / "password.txt";
    const std::string keyArg = utf8(key); // arguments are UTF-8 text on every system
    const fs::path docs = dir / "my docs";
    const Bytes keyBytes = randomKeyFile(9);
    const std::u16string password = u"p\u00E4ss w\u00F6rd";
    // Mixed sizes in nested folders; names with spaces, non-ASCII letters and a leading dash.
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"empty", 0},
        {"one byte", 1},
        {"sub/-dash \u00E9t\u00E9.txt", 70000},
        {"sub/deeper/big.bin", 3 * kMiB + 5},
    };
    std::string err;
    std::string out;
};

TEST_F(CliTest, AFolderRoundTripsFileByFileAsSingleRunsAndLogsEachFile)
{
    ASSERT_EQ(run({"encrypt", "--key", keyArg, "--password-file", "password.txt", "--recursive",
                   "--into", "out", "--log", "my.LOG", "my docs"}),
              0)
        << err;
    EXPECT_EQ(err, ""); // not a terminal: no progress bar
    std::string expectedLog;
    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        const fs::path output = below(dir / "out", withPrefix("E_", name));
        EXPECT_EQ(readFile(output),
                  single(Direction::Encrypt, readFile(below(docs, name)), password));
        expectedLog += (expectedLog.empty() ? "" : std::string(50, '*') + "\r\n") +
                       "DATE | Using Key | office.ke\u00FF\r\nInput File | " +
                       utf8(below(docs, name)) + "\r\nOutput File | " + utf8(output) +
                       "\r\nEncrypt | Password Used\r\n";
    }
    const std::regex stamp(kStamp);
    EXPECT_EQ(std::regex_replace(textOf(dir / "my.LOG"), stamp, "DATE"), expectedLog);

    // Back, beside each encrypted file (the default), without a log.
    const fs::path logPlace = defaultLogPlace(dir.path());
    const std::vector<std::string> logPlaceBefore = tree(logPlace);
    ASSERT_EQ(run({"decrypt", "--recursive", "out", "--key", "office.ke\u00FF", "--password-file",
                   utf8(passwordFile), "--quiet"}),
              0)
        << err;
    for (const auto& [name, size] : files) {
        EXPECT_EQ(readFile(below(dir / "out", withPrefix("D_E_", name))),
                  readFile(below(docs, name)))
            << name;
    }
    EXPECT_FALSE(fs::exists(dir / "qandor.LOG"));
    EXPECT_EQ(tree(logPlace), logPlaceBefore); // no log anywhere else either
}

// The same bytes on every system: this runs against the Linux build and, under wine, against the
// Windows one, and each time the program must write exactly the independent implementation's
// known answers (tests/data, from the shared vectors) and the one-byte reference's output, with
// names and passwords outside ASCII: on Windows they go through wide arguments, UTF-16 names, a
// folder walk over wide names and the password file's UTF-8.
TEST_F(CliTest, KnownAnswersAndNonAsciiNamesAndPasswordsGiveTheSameBytesEverywhere)
{
    writeFile(dir / "cl\u00E9 \U0001F511.key", readFile(fs::path(QANDOR_TEST_DATA) / "key.bin"));
    const auto cases = knownAnswers();
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE("known answer with a password of " + std::to_string(c.units) + " units");
        writeFile(dir / "\u0442\u0430\u0439\u043D\u0430.txt", c.plain);
        // With the final line break an editor adds, which is not part of the password.
        const std::string typed = c.passwordUtf8 + "\r\n";
        writeFile(dir / "mot de passe \u00E9", Bytes(typed.begin(), typed.end()));
        const std::string keyName = "cl\u00E9 \U0001F511.key";
        const std::string passwordName = "mot de passe \u00E9";
        // No password is no --password-file: an empty one is refused.
        const auto withPassword = [&](std::vector<std::string> args) {
            if (!c.passwordUtf8.empty()) {
                args.insert(args.begin() + 1, {"--password-file", passwordName});
            }
            return args;
        };
        ASSERT_EQ(run(withPassword({"encrypt", "--force", "--key", keyName, "--output",
                                    "E_r\u00E9sum\u00E9 \u03A9mega",
                                    "\u0442\u0430\u0439\u043D\u0430.txt"})),
                  0)
            << err;
        EXPECT_EQ(readFile(dir / "E_r\u00E9sum\u00E9 \u03A9mega"), c.cipher);
        ASSERT_EQ(run(withPassword(
                      {"decrypt", "--force", "--key", keyName, "E_r\u00E9sum\u00E9 \u03A9mega"})),
                  0)
            << err;
        EXPECT_EQ(readFile(dir / "D_E_r\u00E9sum\u00E9 \u03A9mega"), c.plain);
    }

    // Random data, one file and password at a time, outputs beside the sources.
    const auto E = keyringOf(keyBytes, Direction::Encrypt);
    const auto D = keyringOf(keyBytes, Direction::Decrypt);
    fs::create_directories(dir / "dossier \u00E9");
    std::vector<std::string> expected;
    for (const auto& c : kWideTextCases) {
        SCOPED_TRACE(c.name);
        const std::string name = "dossier \u00E9/" + std::string(c.name);
        const std::u16string pw = core::utf8ToUtf16(c.password).value();
        const Bytes data = randomBytes(c.size, c.size);
        writeFile(dir / name, data);
        writeFile(dir / "pw", Bytes(c.password, c.password + std::strlen(c.password)));
        const auto withPassword = [&](std::vector<std::string> args) {
            if (!pw.empty()) {
                args.insert(args.begin() + 1, {"--password-file", "pw"});
            }
            return args;
        };
        ASSERT_EQ(run(withPassword({"encrypt", "--key", keyArg, name})), 0) << err;
        const Bytes cipher = readFile(dir / withPrefix("E_", name));
        EXPECT_EQ(cipher, referenceEncrypt(E, pw, data));
        ASSERT_EQ(run(withPassword({"decrypt", "--key", keyArg, withPrefix("E_", name)})), 0)
            << err;
        EXPECT_EQ(readFile(dir / withPrefix("D_E_", name)), referenceDecrypt(D, pw, cipher));
        EXPECT_EQ(readFile(dir / withPrefix("D_E_", name)), data);
        for (const char* prefix : {"", "E_", "D_E_"}) {
            expected.push_back(prefix + std::string(c.name));
        }
    }
    // The whole folder at once, walked with its wide names, into a folder of another script.
    ASSERT_EQ(run({"encrypt", "--key", keyArg, "--recursive", "--into",
                   "\u0432\u044B\u0445\u043E\u0434", "dossier \u00E9"}),
              0)
        << err;
    std::vector<std::string> outputs;
    for (const std::string& name : expected) {
        outputs.push_back("E_" + name);
    }
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(tree(dir / "\u0432\u044B\u0445\u043E\u0434"), outputs);
    for (const auto& c : kWideTextCases) {
        EXPECT_EQ(
            readFile(dir / ("\u0432\u044B\u0445\u043E\u0434/E_" + std::string(c.name))),
            referenceEncrypt(E, u"", readFile(dir / ("dossier \u00E9/" + std::string(c.name)))))
            << c.name;
    }
}

TEST_F(CliTest, ExistingOutputsAreReplacedOnlyWithForce)
{
    writeFile(docs / "E_one byte", {7, 7});
    ASSERT_EQ(run({"encrypt", "--key", keyArg, "my docs/one byte", "my docs/empty"}), 1);
    EXPECT_EQ(err, "my docs/one byte: The destination already exists; --force replaces it.\n");
    EXPECT_EQ(readFile(docs / "E_one byte"), (Bytes{7, 7}));
    EXPECT_TRUE(fs::exists(docs / "E_empty"));

    ASSERT_EQ(run({"encrypt", "--force", "--key", keyArg, "my docs/one byte", "my docs/empty"}), 0)
        << err;
    EXPECT_EQ(readFile(docs / "E_one byte"),
              single(Direction::Encrypt, readFile(docs / "one byte"), u""));

    // --output names the one output.
    ASSERT_EQ(run({"decrypt", "--key", keyArg, "--output", "named", "my docs/E_one byte"}), 0)
        << err;
    EXPECT_EQ(readFile(dir / "named"), readFile(docs / "one byte"));
}

// On a file system where c.txt and C.txt are one name, the second output would take the place
// of the first: it is refused, with or without --force, and the first stays as written.
TEST_F(CliTest, OutputsWhoseNamesDifferOnlyInCaseNeverReplaceEachOther)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders ignore case already; the rule is the same code there";
#else
    const TestMount stick(FileSystem::Caseless, dir.path());
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.reason;
    }
    writeFile(dir / "c.txt", {'l', 'o', 'w'});
    writeFile(dir / "C.txt", {'U', 'P'});
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        fs::remove_all(dir / "backing/out");
        std::vector<std::string> args{"encrypt", "--key", keyArg, "--into",
                                      "mnt/out", "c.txt", "C.txt"};
        if (force) {
            args.insert(args.begin() + 1, "--force");
        }
        ASSERT_EQ(run(args), 1) << err;
        EXPECT_EQ(err, "C.txt: The destination already exists and was left as it is.\n");
        EXPECT_EQ(tree(dir / "backing/out"), std::vector<std::string>{"E_c.txt"});
        EXPECT_EQ(readFile(dir / "backing/out/E_c.txt"),
                  single(Direction::Encrypt, {'l', 'o', 'w'}, u""));
    }

    // There, A.txt's output E_A.txt is the source e_A.txt: even --force never replaces a source.
    writeFile(dir / "backing/A.txt", {'a'});
    writeFile(dir / "backing/e_A.txt", {'e'});
    ASSERT_EQ(run({"encrypt", "--force", "--key", keyArg, "mnt/A.txt", "mnt/e_A.txt"}), 1) << err;
    EXPECT_EQ(err, "mnt/A.txt: The destination is one of the files to process.\n");
    EXPECT_EQ(readFile(dir / "backing/e_A.txt"), Bytes{'e'});
    EXPECT_EQ(readFile(dir / "backing/E_e_A.txt"), single(Direction::Encrypt, {'e'}, u""));

    // A log whose name is an output's in another case would be that output there.
    fs::remove(dir / "backing/E_e_A.txt");
    ASSERT_EQ(run({"encrypt", "--key", keyArg, "--log", "mnt/E_E_A.TXT", "mnt/e_A.txt"}), 2) << err;
    EXPECT_EQ(err, "qandor-cli: --log mnt/E_E_A.TXT is the output of mnt/e_A.txt\n");
    EXPECT_FALSE(fs::exists(dir / "backing/E_e_A.txt"));
#endif
}

// A log may only take entries: never a source, the key or an output, checked as the same file
// whatever the name; a log or --into that cannot be what it must is named in the message.
TEST_F(CliTest, ALogOrFolderThatWouldHarmAnInputOrOutputIsRefusedBeforeAnything)
{
    fs::create_directories(dir / "lo");
    writeFile(dir / "lo/r.txt", {1, 2});
    writeFile(dir / "s.txt", {3});
    fs::create_hard_link(dir / "s.txt", dir / "s-link.txt");
    fs::create_directories(dir / "a folder");
    // A link to an output not made yet would put the log where the output goes. Wine makes no
    // symbolic links, so that row is Linux's only.
    const bool links = !underWine();
    if (links) {
        fs::create_symlink("lo/E_r.txt", dir / "dl");
    }
    const std::string k = keyArg;
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    std::vector<Case> cases{
        {{"--log", "s-link.txt", "s.txt"}, "--log s-link.txt is one of the files to process"},
        {{"--log", k, "s.txt"}, "--log " + k + " is the key file"},
        {{"--log", "lo/E_r.txt", "lo/r.txt"}, "--log lo/E_r.txt is the output of lo/r.txt"},
        {{"--log", "a folder", "s.txt"},
         "--log a folder is not a regular file (a folder, pipe or device) and cannot take log "
         "entries"},
        {{"--into", "s.txt", "lo/r.txt"},
         "--into s.txt is a file; it must name a folder (made when missing)"},
        {{"--into", "s.txt/sub", "lo/r.txt"},
         "--into s.txt/sub: s.txt is a file, so no folder can be made in it"},
        {{"--log", "a folder/no/log", "s.txt"},
         "--log a folder/no/log cannot be written: Invalid filename."},
    };
    if (links) {
        cases.push_back({{"--log", "dl", "lo/r.txt"}, "--log dl is the output of lo/r.txt"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args{"encrypt", "--key", k};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(err, "qandor-cli: " + c.error + "\n");
        EXPECT_EQ(readFile(dir / "s.txt"), Bytes{3});
        EXPECT_EQ(readFile(key), keyBytes);
        EXPECT_EQ(tree(dir / "lo"), std::vector<std::string>{"r.txt"});
    }
}

// A rerun refreshes its outputs instead of encrypting them again, whether they lie beside the
// sources or in an output folder inside the source folder; a killed run's temporary file is
// never a source.
TEST_F(CliTest, RerunsRefreshTheirOutputsAndNeverStackEncryptions)
{
    for (const bool into : {false, true}) {
        SCOPED_TRACE(into ? "into src/out" : "beside");
        const fs::path src = dir / (into ? "src2" : "src1");
        fs::create_directories(src);
        writeFile(src / "a.txt", {1});
        writeFile(src / ".qandor-00112233aabbccdd.tmp", {2});
        std::vector<std::string> args{"encrypt", "--key", keyArg, "--recursive"};
        if (into) {
            args.insert(args.end(), {"--into", utf8(src / "out")});
        }
        args.push_back(utf8(src));
        ASSERT_EQ(run(args), 0) << err;
        writeFile(src / "a.txt", {1, 2, 3});
        args.insert(args.begin() + 1, "--force");
        ASSERT_EQ(run(args), 0) << err;
        EXPECT_EQ(err, "");
        const fs::path output = into ? src / "out/E_a.txt" : src / "E_a.txt";
        EXPECT_EQ(readFile(output), single(Direction::Encrypt, {1, 2, 3}, u""));
        EXPECT_EQ(tree(src), (std::vector<std::string>{".qandor-00112233aabbccdd.tmp",
                                                       into ? "a.txt" : "E_a.txt",
                                                       into ? "out/E_a.txt" : "a.txt"}));
    }
}

// A name is one line of the message, and nothing in it reaches the terminal as a command.
TEST_F(CliTest, NamesAreShownWithEscapesForLineBreaksAndControlCharacters)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names cannot hold control characters";
#else
    for (const std::string name : {"new\nline", "\x1b[31mR", "new\\nline"}) {
        writeFile(dir / name, {1});
        writeFile(dir / ("E_" + name), {2});
    }
    ASSERT_EQ(run({"encrypt", "--key", keyArg, "new\nline", "\x1b[31mR", "new\\nline"}), 1);
    EXPECT_EQ(err, "new\\nline: The destination already exists; --force replaces it.\n"
                   "\\x1b[31mR: The destination already exists; --force replaces it.\n"
                   "new\\\\nline: The destination already exists; --force replaces it.\n");

    // The lines about a folder, the key file and the password file too.
    fs::create_directory(dir / "\x1b[1mF");
    writeFile(dir / "plain", {1});
    const struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{"--key", keyArg, "\x1b[1mF"},
         2,
         "qandor-cli: \\x1b[1mF is a folder: add --recursive to process every file below it"},
        {{"--key", "k\x1b[1m\\n", "plain"}, 1, "qandor-cli: k\\x1b[1m\\\\n: File not found."},
        {{"--key", keyArg, "--password-file", "p\x1b[1m", "plain"},
         1,
         "qandor-cli: p\\x1b[1m: File not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args{"encrypt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args), c.status);
        EXPECT_EQ(err, c.error + "\n");
    }
#endif
}

TEST_F(CliTest, AnUnreadableSourceFailsAloneAndIsListed)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: permission bits and an unprivileged user (Windows twin: "
                    "CliTest.ASourceHeldByAnotherProgramFailsAloneAndIsListed)";
#else
    // As an unprivileged user: root reads any file whatever its mode. That user cannot reach a
    // build below /root or below a home folder of mode 0700, so it runs a copy of the program
    // in a temporary folder anyone may enter.
    fs::permissions(docs / "sub/-dash \u00E9t\u00E9.txt", fs::perms::none);
    const TempDir bin;
    const fs::perms enterable = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
    fs::permissions(bin.path(), enterable);
    const std::string program = (bin / "qandor-cli").string();
    fs::copy_file(QANDOR_CLI_EXE, program);
    fs::permissions(program, enterable);
    if (runInChild([&] { return ::access(program.c_str(), X_OK) == 0 ? 0 : 1; }, true) != 0) {
        GTEST_SKIP() << "an unprivileged user cannot run " << program
                     << ": a folder above the temporary folder is closed to others";
    }
    Cli::Options nobody;
    nobody.asNobody = true;
    nobody.program = program.c_str();
    ASSERT_EQ(run({"encrypt", "--key", keyArg, "--recursive", "--into", "out", "my docs"}, nobody),
              1);
    EXPECT_EQ(err, "my docs/sub/-dash \u00E9t\u00E9.txt: File access denied.\n");
    EXPECT_EQ(tree(dir / "out"),
              (std::vector<std::string>{"E_empty", "E_one byte", "sub/deeper/E_big.bin"}));
#endif
}

#ifdef _WIN32
// A file that another program holds open without sharing cannot be read on Windows: that file
// fails with Windows' own number for it, and the rest of the batch is written.
TEST_F(CliTest, ASourceHeldByAnotherProgramFailsAloneAndIsListed)
{
    const fs::path held = below(docs, "sub/-dash \u00E9t\u00E9.txt");
    const HANDLE handle = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const int status = run({"encrypt", "--key", keyArg, "--recursive", "--into", "out", "my docs"});
    ::CloseHandle(handle);
    ASSERT_EQ(status, 1) << err;
    EXPECT_EQ(err, "my docs\\sub\\-dash \u00E9t\u00E9.txt: I/O error 32.\n");
    EXPECT_EQ(tree(dir / "out"),
              (std::vector<std::string>{"E_empty", "E_one byte", "sub/deeper/E_big.bin"}));
}
#endif

TEST_F(CliTest, ASignalInTheMiddleLeavesNoPartialFileAndKeepsTheFinishedOnes)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: SIGINT and SIGTERM sent to a process (Ctrl-C on Windows "
                    "needs a console shared with the test, which wine's runner has not)";
#else
    // A closed terminal (SIGHUP) and a closed pipe (SIGPIPE) stop it as Ctrl-C does.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 130},
                                         std::pair{SIGHUP, 129}, std::pair{SIGPIPE, 141}}) {
        SCOPED_TRACE(signal);
        fs::remove_all(dir / "out");
        const fs::path marker = dir / "held";
        fs::remove(marker);
        Cli::Options hold;
        hold.environment = {"QANDOR_CLI_TEST_HOLD=" + marker.string()};
        hold.program = QANDOR_CLI_HELD_EXE;
        // The big file second: the program holds one buffer into it.
        Cli cli(dir.path(),
                {"encrypt", "--key", keyArg, "--into", "out", "my docs/one byte",
                 "my docs/sub/deeper/big.bin", "my docs/empty"},
                hold);
        const auto deadline = std::chrono::steady_clock::now() + timeOut();
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(fs::exists(marker));
        cli.signal(signal);
        EXPECT_EQ(cli.wait(), status);
        EXPECT_EQ(cli.stdErr, "Stopped: 1 of 3 files written; nothing partial left.\n");
        EXPECT_EQ(tree(dir / "out"), std::vector<std::string>{"E_one byte"});
        EXPECT_EQ(readFile(dir / "out/E_one byte"),
                  single(Direction::Encrypt, readFile(docs / "one byte"), u""));
    }
#endif
}

TEST_F(CliTest, NamesWithLeadingDashesFollowTheEndOfOptions)
{
    writeFile(dir / "-x", {1, 2, 3});
    ASSERT_EQ(run({"encrypt", "--key", keyArg, "--", "-x"}), 0) << err;
    EXPECT_EQ(readFile(dir / "E_-x"), single(Direction::Encrypt, Bytes{1, 2, 3}, u""));
    // Without "--" it is an option nobody knows.
    EXPECT_EQ(run({"decrypt", "--key", keyArg, "-x"}), 2);
}

#ifdef _WIN32
TEST_F(CliTest, APasswordFileCanBeAPipe)
{
    // Windows' twin of <(...): a named pipe that a thread of the test serves once.
    const std::wstring name =
        L"\\\\.\\pipe\\qandor-cli-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::thread writer([pipe] {
        if (::ConnectNamedPipe(pipe, nullptr) != 0 || ::GetLastError() == ERROR_PIPE_CONNECTED) {
            const char text[] = "secret\n";
            DWORD written = 0;
            ::WriteFile(pipe, text, sizeof text - 1, &written, nullptr);
            // Until the program has read it all: closing the server's end then is its end of file
            // (disconnecting would throw away what it has not read yet).
            ::FlushFileBuffers(pipe);
        }
        ::CloseHandle(pipe);
    });
    const int status = run(
        {"encrypt", "--key", keyArg, "--password-file", utf8(fs::path(name)), "my docs/one byte"});
    if (status != 0) {
        // The program never opened the pipe: let the writer go.
        const HANDLE unblock =
            ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (unblock != INVALID_HANDLE_VALUE) {
            ::CloseHandle(unblock);
        }
    }
    writer.join();
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(readFile(docs / "E_one byte"),
              single(Direction::Encrypt, readFile(docs / "one byte"), u"secret"));
}

#endif

#ifdef _WIN32
TEST_F(CliTest, TheProgressBarIsShownOnATerminalUnlessQuiet)
{
    GTEST_SKIP() << "needs a pseudo-terminal; wine has no pseudo-console for a test to drive";
}

TEST_F(CliTest, AskPasswordReadsTheTerminalWithoutEchoTwiceToEncrypt)
{
    GTEST_SKIP() << "needs a pseudo-terminal; wine has no pseudo-console for a test to drive";
}

#else
// The master side of a pseudo-terminal, with everything the program writes to it collected.
class Terminal final {
public:
    Terminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            // No destructor runs for an object whose constructor throws.
            if (m_master >= 0) {
                ::close(m_master);
            }
            throw std::runtime_error("no pseudo-terminal");
        }
        name = ::ptsname(m_master);
        m_reader = std::thread([this] {
            char buffer[256];
            // Polled, so that the end of the test ends the reader even when the program's side
            // was never opened (an assertion that failed before the program started).
            while (!m_closing.load()) {
                pollfd ready{m_master, POLLIN, 0};
                if (::poll(&ready, 1, 20) <= 0) {
                    continue;
                }
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n <= 0) {
                    return; // the program's side is closed
                }
                const std::lock_guard lock(m_mutex);
                m_seen.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    // The reader is joined before the object it writes into goes, and the master side closed.
    ~Terminal()
    {
        m_closing.store(true);
        if (m_reader.joinable()) {
            m_reader.join();
        }
        ::close(m_master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    std::string seen()
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // Waits until the program has written `text` (counting from the start).
    bool waitFor(const std::string& text, std::size_t times = 1)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeOut();
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t found = 0;
            const std::string now = seen();
            for (std::size_t at = now.find(text); at != std::string::npos;
                 at = now.find(text, at + 1)) {
                ++found;
            }
            if (found >= times) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void type(const std::string& text) const
    {
        EXPECT_EQ(::write(m_master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Everything written, once the program has ended and its side is closed.
    std::string all()
    {
        if (m_reader.joinable()) {
            m_reader.join();
        }
        return seen();
    }

    std::string name;

private:
    int m_master = -1;
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    std::string m_seen;
    std::thread m_reader;
};

// qandor-cli `command` ("encrypt" or "decrypt") --ask-password on "my docs/one byte" below
// `folder`, with a fresh pseudo-terminal as its controlling terminal, started once the outputs an
// earlier run left are removed.
struct AskingRun {
    AskingRun(const fs::path& folder, const std::string& keyArg, const std::string& command)
        : direction(command == "encrypt" ? Direction::Encrypt : Direction::Decrypt),
          output(folder / "my docs" /
                 (direction == Direction::Encrypt ? "E_one byte" : "D_one byte"))
    {
        fs::remove(folder / "my docs" / "E_one byte");
        fs::remove(folder / "my docs" / "D_one byte");
        Cli::Options options;
        options.terminal = terminal.name;
        cli.emplace(folder,
                    std::vector<std::string>{command, "--ask-password", "--key", keyArg,
                                             "my docs/one byte"},
                    options);
    }

    Terminal terminal;
    Direction direction;
    fs::path output; // what the run writes
    std::optional<Cli> cli;
};

// Types each of `answers` once the program has asked for it ("Password: ", then "Password
// again: "), so echo is off by then. False when a question never came.
bool answerPrompts(Terminal& terminal, const std::vector<std::string>& answers)
{
    const char* prompts[] = {"Password: ", "Password again: "};
    for (std::size_t i = 0; i < answers.size() && i < std::size(prompts); ++i) {
        if (!terminal.waitFor(prompts[i])) {
            return false;
        }
        terminal.type(answers[i]);
    }
    return answers.size() <= std::size(prompts);
}

TEST_F(CliTest, TheProgressBarIsShownOnATerminalUnlessQuiet)
{
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "a terminal");
        Terminal terminal;
        Cli::Options options;
        options.terminal = terminal.name;
        options.terminalErr = true;
        std::vector<std::string> args{"encrypt", "--force", "--key",       keyArg,
                                      "--into",  "out",     "--recursive", "my docs"};
        if (quiet) {
            args.push_back("--quiet");
        }
        Cli cli(dir.path(), args, options);
        ASSERT_EQ(cli.wait(), 0);
        const std::string shown = terminal.all();
        if (quiet) {
            EXPECT_EQ(shown, "");
        } else {
            // Overall percentage, bar, file k of n and its name; the line is cleared at the end.
            EXPECT_NE(shown.find("0% [....................] 1/4 my docs/empty"), std::string::npos)
                << shown;
            // (A name too long for the line keeps its end.)
            const std::size_t last = shown.find("] 4/4 ");
            EXPECT_NE(last, std::string::npos) << shown;
            EXPECT_NE(shown.find("deeper/big.bin", last), std::string::npos) << shown;
            EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
        }
    }
}

TEST_F(CliTest, AskPasswordReadsTheTerminalWithoutEchoTwiceToEncrypt)
{
    const struct {
        const char* what;
        const char* command;
        std::vector<std::string> typed;
        int status;
    } table[] = {
        {"encrypt, twice the same", "encrypt", {"s\u00E9cret\n", "s\u00E9cret\n"}, 0},
        {"encrypt, two different", "encrypt", {"s\u00E9cret\n", "secret\n"}, 2},
        {"decrypt, once", "decrypt", {"s\u00E9cret\n"}, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        AskingRun asking(dir.path(), keyArg, row.command);
        ASSERT_TRUE(answerPrompts(asking.terminal, row.typed));
        EXPECT_EQ(asking.cli->wait(), row.status) << asking.cli->stdErr;
        EXPECT_EQ(asking.terminal.all().find("cret"), std::string::npos)
            << "the password was echoed";
        const Direction direction = asking.direction;
        const fs::path& output = asking.output;
        if (row.status == 0) {
            EXPECT_EQ(readFile(output),
                      single(direction, readFile(docs / "one byte"), u"s\u00E9cret"));
        } else {
            EXPECT_FALSE(fs::exists(output));
            EXPECT_EQ(asking.cli->stdErr,
                      "qandor-cli: the two passwords differ; nothing was encrypted\n");
        }
    }
}

// A long typed password is taken whole, as the window and a password file take it; one longer
// than the terminal keeps whole is refused, never cut.
TEST_F(CliTest, AskPasswordTakesALongPasswordWholeOrRefusesIt)
{
    const std::string longest(4094, 'k');
    const struct {
        const char* what;
        const char* command;
        std::string typed;
        int status;
    } table[] = {
        {"1,500 characters, encrypt", "encrypt", std::string(1500, 'x'), 0},
        {"1,030 characters, decrypt", "decrypt", std::string(1030, 'y'), 0},
        {"the most a terminal line holds", "decrypt", longest, 0},
        {"more than a terminal line holds", "decrypt", longest + "kk", 2},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        AskingRun asking(dir.path(), keyArg, row.command);
        const Direction direction = asking.direction;
        const fs::path& output = asking.output;
        const std::size_t asked = direction == Direction::Encrypt ? 2 : 1;
        ASSERT_TRUE(
            answerPrompts(asking.terminal, std::vector<std::string>(asked, row.typed + "\n")));
        EXPECT_EQ(asking.cli->wait(), row.status) << asking.cli->stdErr;
        if (row.status == 0) {
            const std::u16string typed(row.typed.begin(), row.typed.end());
            EXPECT_EQ(readFile(output), single(direction, readFile(docs / "one byte"), typed));
        } else {
            EXPECT_FALSE(fs::exists(output));
            EXPECT_NE(asking.cli->stdErr.find("at most 4094 bytes"), std::string::npos)
                << asking.cli->stdErr;
        }
    }
}

// A stop signal while the password file is a named pipe that nobody writes yet: the status is the
// signal's, as everywhere else (a closed terminal 129, a closed pipe 141).
TEST_F(CliTest, AStopWhileWaitingForAPasswordPipeEndsWithTheSignalsStatus)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const auto& [signal, status] :
         {std::pair{SIGINT, 130}, std::pair{SIGHUP, 129}, std::pair{SIGPIPE, 141}}) {
        SCOPED_TRACE(signal);
        Cli cli(dir.path(),
                {"encrypt", "--key", keyArg, "--password-file", "fifo", "my docs/one byte"}, {});
        // Waiting in the pipe's open for a writer, as the kernel names the wait.
        ASSERT_TRUE(cli.waitUntilBlockedIn("wait_for_partner"));
        cli.signal(signal);
        EXPECT_EQ(cli.wait(), status);
        EXPECT_EQ(cli.stdErr, "");
        EXPECT_FALSE(fs::exists(docs / "E_one byte"));
    }
}

// The same at the --ask-password prompt, at the first question and at the second: a closed
// terminal 129, a closed pipe 141, Ctrl-C 130, and nothing written.
TEST_F(CliTest, AStopAtThePasswordPromptEndsWithTheSignalsStatus)
{
    const struct {
        int signal;
        int status;
        std::vector<std::string> typed; // answered before the signal comes
    } table[] = {
        {SIGHUP, 129, {}},
        {SIGPIPE, 141, {}},
        {SIGHUP, 129, {"s\u00E9cret\n"}},
        {SIGPIPE, 141, {"s\u00E9cret\n"}},
        {SIGINT, 130, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.signal) + " after " + std::to_string(row.typed.size()) +
                     " answers");
        AskingRun asking(dir.path(), keyArg, "encrypt");
        ASSERT_TRUE(answerPrompts(asking.terminal, row.typed));
        ASSERT_TRUE(asking.terminal.waitFor(row.typed.empty() ? "Password: " : "Password again: "));
        // Waiting in the terminal's read, as the kernel names the wait: the signal cannot come
        // between the prompt and the read.
        ASSERT_TRUE(asking.cli->waitUntilBlockedIn("wait_woken"));
        asking.cli->signal(row.signal);
        EXPECT_EQ(asking.cli->wait(), row.status);
        EXPECT_EQ(asking.cli->stdErr, "");
        EXPECT_FALSE(fs::exists(asking.output));
    }
}

#endif

TEST_F(CliTest, AWrongCommandLineExitsWithTwoAndWritesNothing)
{
    writeFile(dir / "bad.txt", {0xC3, 0x28, '\n'}); // not UTF-8
    writeFile(dir / "none.txt", {});
    writeFile(dir / "newline.txt", {'\r', '\n'});
    const std::string& k = keyArg;
    const struct {
        const char* what;
        std::vector<std::string> args;
    } table[] = {
        {"nothing", {}},
        {"no command", {"--key", k, "my docs/empty"}},
        {"an unknown command", {"scramble", "--key", k, "my docs/empty"}},
        {"no key", {"encrypt", "my docs/empty"}},
        {"no source", {"encrypt", "--key", k}},
        {"an unknown option", {"encrypt", "--key", k, "--fast", "my docs/empty"}},
        {"- as a source", {"encrypt", "--key", k, "-"}},
        {"- as the key", {"encrypt", "--key", "-", "my docs/empty"}},
        {"- as the output", {"encrypt", "--key", k, "--output", "-", "my docs/empty"}},
        {"--output and --into",
         {"encrypt", "--key", k, "--output", "a", "--into", "b", "my docs/empty"}},
        {"--output for two sources",
         {"encrypt", "--key", k, "--output", "a", "my docs/empty", "my docs/one byte"}},
        {"a folder without --recursive", {"encrypt", "--key", k, "my docs"}},
        {"both password sources",
         {"encrypt", "--key", k, "--ask-password", "--password-file", "p", "my docs/empty"}},
        {"a password file that is not UTF-8",
         {"encrypt", "--key", k, "--password-file", "bad.txt", "my docs/empty"}},
        {"an empty password file",
         {"encrypt", "--key", k, "--password-file", "none.txt", "my docs/empty"}},
        {"a password file of one line break",
         {"decrypt", "--key", k, "--password-file", "newline.txt", "my docs/empty"}},
    };
    const std::vector<std::string> before = tree(dir.path());
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(run(row.args), 2) << err;
        EXPECT_NE(err, "");
        EXPECT_EQ(tree(dir.path()), before);
    }
    // An empty password file is almost always a failed command or the wrong file.
    EXPECT_EQ(run({"encrypt", "--key", k, "--password-file", "none.txt", "my docs/empty"}), 2);
    EXPECT_EQ(err, "qandor-cli: The password file is empty; leave out --password-file for no "
                   "password\n");
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput)
{
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_TRUE(out.starts_with("qandor-cli " QANDOR_VERSION "\n")) << out;
    EXPECT_NE(out.find("\nLicense GPL-3.0-or-later: GNU GPL version 3 or later"), std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with(".\n")) << out; // one newline, not CLI11's second
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"encrypt", "--help"}, {"decrypt", "--help"}}) {
        EXPECT_EQ(run(args), 0);
        EXPECT_NE(out.find("Usage: qandor-cli"), std::string::npos) << out;
        EXPECT_EQ(err, "");
    }
    EXPECT_NE(out.find("--ask-password"), std::string::npos);
}

TEST_F(CliTest, AKeyThatCannotBeReadIsOneErrorAndNothingIsWritten)
{
    EXPECT_EQ(run({"encrypt", "--key", "missing.key", "--recursive", "my docs"}), 1);
    EXPECT_EQ(err, "qandor-cli: missing.key: File not found.\n");
    EXPECT_EQ(tree(docs).size(), files.size());
}

} // namespace
} // namespace qandor::test
