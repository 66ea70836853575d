// SPDX-License-Identifier: GPL-3.0-or-later
// The operation log's exact bytes, its place (beside the program or in the state folder) and its
// failures.
#include "core/secrets/process.h"
#include "core/text/paths.h"
#include "core/text/text.h"
#include "log/log.h"
#include "support/log_hooks.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

// Expected text is written out by hand, never built with the code's own constants.
const std::string kStars(50, '*');

// The fixed clock's moments as the log writes them (see kLoggedMoment).
const std::string kWhen = kLoggedMoment;
// The one-digit month, day and hour show the padding: Windows writes 1/2/2025 and a 12-hour time
// without leading zeros, elsewhere both halves are padded and the hour runs to 23.
const std::string kLater = kWindows ? "1/2/2025 @ 5:05:00 PM" : "01/02/25 @ 17:05:00";
// No single moment reads like this: the date half is that of 31 December and the time half is the
// first second of 1 January, as two separate clock reads across midnight give them.
const std::string kMidnight = kWindows ? "12/31/2024 @ 12:00:00 AM" : "12/31/24 @ 00:00:00";

// sys_days is midnight UTC, so the result matches the hand-written local times only while the
// tests run in UTC. Mixed units such as 9h + 26min + 53s convert to seconds without loss.
system_clock::time_point at(year_month_day day, seconds sinceMidnight)
{
    return sys_days{day} + sinceMidnight;
}

// Turns expected text into the type readFile() returns, so a comparison covers the exact bytes,
// the CR before each LF included.
Bytes bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Sets an environment variable (unsets it for nullopt) until the object goes.
class ScopedVariable final {
public:
    // Reads the old value before set() overwrites it. An unset variable leaves m_old empty, which
    // is what later tells the destructor to unset it again rather than set it to nothing.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // getenv() hands out a pointer into the environment, which a later change may overwrite,
        // so the text is copied into m_old at once.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    // Objects that set the same variable must go in the reverse order of their making, or an outer
    // value would be put back too early.
    ~ScopedVariable() { set(m_old); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) const
    {
#ifdef _WIN32
        // An empty value removes the variable there.
        ::_putenv_s(m_name, value ? value->c_str() : "");
#else
        // Here an empty string is a value of its own and stays distinct from an unset variable.
        // The 1 makes setenv() replace a value that is already there.
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
#endif
    }
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Every test runs in the C.UTF-8 locale and UTC (ctest sets both), at a fixed time, as a portable
// build with the "program" in a fresh folder, and with a state folder of its own: a log that
// strays there never reaches the real home folder.
class Log : public ::testing::Test {
protected:
    // The fixture's members are built before this runs, so the folder exists and the environment
    // variables already point into it when the hooks are set.
    void SetUp() override
    {
        std::setlocale(LC_ALL, ""); // as the program does at start-up
        // The lambda gives the same moment on each read, so the date and time halves of an entry
        // agree: 14 March 2024, 09:26:53.
        log::setClock([] { return at(2024y / March / 14, 9h + 26min + 53s); });
        log::setExecutablePath(dir / "qandor");
        log::setPackaged(false);
    }
    // Empty values take the hooks away again. A test may have set a clock that refers to its own
    // local variables, so that clock must not survive into the next test.
    void TearDown() override
    {
        log::setClock({});
        log::setExecutablePath({});
        log::setPackaged({});
    }

    // Declared first because the members below build their values from it. Members go in reverse
    // order, so the variables are restored before the folder object is destroyed.
    TempDir dir;
    // The log that belongs to the program path set in SetUp(), for tests that write to it directly
    // without asking logFileName().
    const fs::path logName = dir / "qandor.LOG";
    // The folders named here and below are not created by the fixture, so a test that lists or
    // probes the temporary folder also notices when the code under test makes one of them.
    const ScopedVariable homeVariable{"HOME", (dir / "home").string()};
    const ScopedVariable stateVariable{"XDG_STATE_HOME", (dir / "state").string()};
    const ScopedVariable localVariable{"LOCALAPPDATA", (dir / "local").string()};
};

// Compares the whole file after one call, once for each starting state of the log and each kind of
// name.
TEST_F(Log, EntriesByteForByte)
{
    // The three lines that the rows with the plain entry share; each row adds its own last line.
    // The key is given with its folder but logged as its last part alone, ending in the two bytes
    // C3 BF.
    const std::string kNew = kWhen + " | Using Key | office.ke\xC3\xBF\r\n" +
                             "Input File | /home/ann/report.pdf\r\n"
                             "Output File | /home/ann/E_report.pdf\r\n";
    const log::Entry plain{fromUtf8("/keys/office.ke\xC3\xBF"), "/home/ann/report.pdf",
                           "/home/ann/E_report.pdf", "Encrypt", false};
    log::Entry withPassword = plain;
    withPassword.passwordGiven = true;
    const log::Entry foreign{fromUtf8("/ключи/тайна.v2.keÿ"), fromUtf8("/données/résumé 報告.pdf"),
                             fromUtf8("/données/D_résumé 🔑.pdf"), "Decrypt", true};
    const log::Entry lineBreaks{"/k/a\r\nkey", "/s/evil\r\nInput File | /fake", "/d/out\n",
                                "Encrypt", false};

    // nullopt and "" are different cases: with no log the entry starts the file, while an existing
    // log of zero bytes still gets the separator line first.
    const struct {
        const char* what;
        std::optional<std::string> before; // the log's content before the call; none: no log
        log::Entry entry;
        std::string added;
    } table[] = {
        {"new log: no separator", std::nullopt, plain, kNew + "Encrypt | No Password\r\n"},
        {"existing log: separator first", "old\r\n", plain,
         kStars + "\r\n" + kNew + "Encrypt | No Password\r\n"},
        {"existing empty log: separator as its first line", "", plain,
         kStars + "\r\n" + kNew + "Encrypt | No Password\r\n"},
        {"password given: the marker, never the password", std::nullopt, withPassword,
         kNew + "Encrypt | Password Used\r\n"},
        {"non-ASCII names as their UTF-8 bytes, key name without folder", std::nullopt, foreign,
         kWhen + " | Using Key | тайна.v2.keÿ\r\n" +
             "Input File | /données/résumé 報告.pdf\r\n"
             "Output File | /données/D_résumé 🔑.pdf\r\n"
             "Decrypt | Password Used\r\n"},
        {"line breaks in names cannot forge lines", std::nullopt, lineBreaks,
         kWhen + " | Using Key | a??key\r\n" +
             "Input File | /s/evil??Input File | /fake\r\n"
             "Output File | /d/out?\r\n"
             "Encrypt | No Password\r\n"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        // The rows share one log name, so the previous row's file has to go first. Removing a file
        // that is not there is no error, which covers the first row.
        fs::remove(logName);
        if (c.before) {
            writeFile(logName, bytesOf(*c.before));
        }
        log::appendEntry(logName, c.entry);
        // The old content is expected in front of the addition, which shows that the call appends
        // and does not rewrite what was there.
        EXPECT_EQ(readFile(logName), bytesOf(c.before.value_or("") + c.added));
    }
}

// The first call finds no log and writes no separator; the second finds the first one's entry and
// puts the line of stars between them. The stars are spelled out here as an independent check on
// kStars.
TEST_F(Log, TwoCommandsInARowOnANewLog)
{
    log::appendEntry(log::logFileName(), {"/k/a.key", "/s/x", "/s/E_x", "Encrypt", false});
    log::setClock([] { return at(2025y / January / 2, 17h + 5min); });
    log::appendEntry(log::logFileName(), {"/k/a.key", "/s/E_x", "/s/D_E_x", "Decrypt", true});

    EXPECT_EQ(readFile(logName), bytesOf(kWhen + " | Using Key | a.key\r\n" +
                                         "Input File | /s/x\r\n"
                                         "Output File | /s/E_x\r\n"
                                         "Encrypt | No Password\r\n"
                                         "**************************************************\r\n" +
                                         kLater + " | Using Key | a.key\r\n" +
                                         "Input File | /s/E_x\r\n"
                                         "Output File | /s/D_E_x\r\n"
                                         "Decrypt | Password Used\r\n"));
    // The exact listing shows that no temporary or lock file and no home or state folder is left
    // beside the log.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"qandor.LOG"});
}

TEST_F(Log, DateAndTimeAreTwoReadsOfTheClockInThatOrder)
{
    // Across midnight the date is the old day's and the time the new day's.
    int reads = 0;
    // The first read returns the last second of 2024 and each later read the first second of 2025.
    // Were the two reads swapped, the entry would say 1 January at 23:59:59.
    log::setClock([&] {
        return ++reads == 1 ? at(2024y / December / 31, 23h + 59min + 59s)
                            : at(2025y / January / 1, 0s);
    });
    log::appendEntry(logName, {"/k", "/s", "/d", "Encrypt", false});
    // The count matters as much as the text: a third read, or one read shared by both halves,
    // would change what is logged at midnight.
    EXPECT_EQ(reads, 2);
    const Bytes text = readFile(logName);
    EXPECT_EQ(
        std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kMidnight.size())),
        kMidnight);
}

TEST_F(Log, NamedAfterTheExecutableOnEveryCall)
{
    // The dot in the folder's name checks that only the last part of the path loses its extension:
    // "q.d/qandor" must give "q.d/qandor.LOG", not "q.LOG".
    fs::create_directory(dir / "q.d");
    const struct {
        fs::path executable;
        fs::path log;
    } table[] = {
        {dir / "qandor", dir / "qandor.LOG"},
        {dir / "qandor.exe", dir / "qandor.LOG"},
        {dir / "my.tool.bin", dir / "my.tool.LOG"},
        {dir / "q.d" / "qandor", dir / "q.d" / "qandor.LOG"},
    };
    // The path changes between calls within one process, so a name remembered from the first call
    // would fail from the second row on.
    for (const auto& c : table) {
        log::setExecutablePath(c.executable);
        EXPECT_EQ(log::logFileName(), c.log) << c.executable;
    }
    // With the hook cleared the name comes from the real running program, which is the test
    // binary; that is why its leaf is "log_tests.LOG".
    log::setExecutablePath({});
    EXPECT_EQ(log::logFileName(), core::replaceExtension(core::executablePath(), ".LOG"));
    EXPECT_EQ(core::namePart(log::logFileName()), "log_tests.LOG");
}

TEST_F(Log, FailuresRaiseTheirCodeAndCloseTheLog)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: unprivileged users, permission bits and RLIMIT_FSIZE in "
                    "forked children (Windows twin: Log.FailuresOnWindows)";
#else
    // The child drops to an unprivileged user (root ignores permission bits), so what it must
    // reach is open to all.
    fs::permissions(dir.path(), fs::perms::all);
    // Takes away the three write bits and keeps read and search, so files inside can still be
    // reached by name but none can be created.
    const auto readOnlyFolder = [&](const char* name) {
        fs::create_directory(dir / name);
        fs::permissions(dir / name,
                        fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write |
                                           fs::perms::others_write));
        return dir / name;
    };
    const fs::path locked = readOnlyFolder("locked");
    const fs::path shared = readOnlyFolder("shared");
    writeFile(shared / "qandor.LOG", bytesOf("old\r\n"));
    fs::permissions(shared / "qandor.LOG", fs::perms::all);
    writeFile(dir / "readonly.LOG", bytesOf("old\r\n"));
    fs::permissions(dir / "readonly.LOG",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    writeFile(dir / "full.LOG", bytesOf("old\r\n"));
    fs::permissions(dir / "full.LOG", fs::perms::all);
    fs::create_directory(dir / "folder.LOG");
    // The log's full name is one unit over the limit, its leaf well within the system's.
    const fs::path tooLong = dir / std::string(255 - dir.path().native().size(), 'q');

    // The code is the child's exit status, with 0 for an entry that was written. A row's prepare
    // step runs inside the child, so what it changes about the process ends with that child.
    const struct {
        const char* what;
        fs::path executable;
        int code;
        void (*prepare)();
    } table[] = {
        {"unwritable folder", locked / "qandor", 5, nullptr},
        {"existing log without write permission", dir / "readonly", 5, nullptr},
        {"a folder in the log's place", dir / "folder", 5, nullptr},
        {"missing folder", dir / "gone" / "qandor", 3, nullptr},
        {"full name of 260 units", tooLong, 3, nullptr},
        {"disk full part-way", dir / "full", 101,
         [] {
             // Writes past 8 bytes fail with EFBIG, as on a full disk.
             core::hardenProcess();
             // The log already holds the 5 bytes of "old\r\n", so 3 bytes of the entry fit before
             // the limit of 8 stops the rest: a truly torn write. The kernel also sends SIGXFSZ at
             // that point, whose default action ends the process, so the error is seen only where
             // that signal is ignored or handled.
             const rlimit limit{8, 8};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"writable log in an unwritable folder is appended", shared / "qandor", 0, nullptr},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        // Passing true for the last argument makes the child give up root, without which the
        // permission rows would succeed instead of fail.
        const int status = runInChild(
            [&] {
                if (c.prepare != nullptr) {
                    c.prepare();
                }
                // The log is named here: where logFileName() would put it is the place table's
                // business.
                const fs::path name = core::replaceExtension(c.executable, ".LOG");
                // Counted after the prepare step and directly before the call, so that only
                // handles the call itself leaves open make a difference.
                const std::size_t before = openHandles();
                const int code = ioCodeOf([&] {
                    log::appendEntry(name, {"/k", "/s", "/d", "Encrypt", false});
                });
                // 99 is none of the codes in the table, so a leaked handle fails the row even when
                // the error code was right.
                return openHandles() == before ? code : 99;
            },
            true);
        EXPECT_EQ(status, c.code);
    }
    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_EQ(readFile(dir / "readonly.LOG"), bytesOf("old\r\n"));
    // The torn entry is cut off, so the next one cannot glue itself to it.
    EXPECT_EQ(readFile(dir / "full.LOG"), bytesOf("old\r\n"));
    // The folder's length n, one slash, 255 - n letters and the four units of ".LOG" add up to
    // 260, whatever n is. This confirms that the row really sat at the limit.
    EXPECT_EQ(core::utf16Units(core::replaceExtension(tooLong, ".LOG")), 260U);
    EXPECT_FALSE(fs::exists(core::replaceExtension(tooLong, ".LOG")));
    // The folder refuses new files but its log is open to all, so appending must need write
    // permission on the log only. It is an existing log, hence the stars.
    EXPECT_EQ(readFile(shared / "qandor.LOG"),
              bytesOf("old\r\n" + kStars + "\r\n" + kWhen + " | Using Key | k\r\n" +
                      "Input File | /s\r\nOutput File | /d\r\nEncrypt | No Password\r\n"));
#endif
}

// Where the entry lands, for each way the program can be built and set up. Rows marked `asUser`
// run as an unprivileged user when the test runs as root, which may write anywhere.
TEST_F(Log, PlaceFollowsTheBuildAndWhatTheUserMayWrite)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: XDG folders, unprivileged users and permission bits (Windows "
                    "twin: Log.PlaceOnWindows)";
#else
    // Unset, empty and relative values must all lead to the home folder; only an absolute one
    // names the state folder.
    enum class Variable { Unset, Empty, Relative, Absolute };
    // NotWritable means that the program's own state folder exists but is closed to writing.
    // CannotBeMade means that only its parent exists, closed to writing, so creating the folder is
    // what fails.
    enum class State { Missing, Present, NotWritable, CannotBeMade };
    // Decides which files and folders are checked after the child has ended; Nowhere goes with the
    // rows that expect an error code.
    enum class Lands { BesideProgram, VariableFolder, HomeFolder, Nowhere };
    const struct {
        const char* what;
        bool packaged;
        bool asUser;
        bool programFolderWritable;
        bool logBesideProgram; // a log the user may append to lies there already
        Variable variable;     // XDG_STATE_HOME
        State state;           // the state folder before the command
        const char* program;
        Lands lands;
        int code;
    } table[] = {
        {"portable, its folder writable: beside the program", false, true, true, false,
         Variable::Absolute, State::Missing, "qandor", Lands::BesideProgram, 0},
        {"portable, its folder not writable: the state folder of the variable", false, true, false,
         false, Variable::Absolute, State::Missing, "qandor", Lands::VariableFolder, 0},
        {"portable, its folder not writable, variable unset: ~/.local/state", false, true, false,
         false, Variable::Unset, State::Missing, "qandor", Lands::HomeFolder, 0},
        {"portable, its folder not writable, variable empty: ~/.local/state", false, true, false,
         false, Variable::Empty, State::Missing, "qandor", Lands::HomeFolder, 0},
        {"portable, its folder not writable, variable relative (ignored): ~/.local/state", false,
         true, false, false, Variable::Relative, State::Missing, "qandor", Lands::HomeFolder, 0},
        {"portable, its folder not writable but its log is: appended beside the program", false,
         true, false, true, Variable::Absolute, State::Missing, "qandor", Lands::BesideProgram, 0},
        {"portable, its folder and the state folder not writable: File access denied", false, true,
         false, false, Variable::Absolute, State::NotWritable, "qandor", Lands::Nowhere, 5},
        {"packaged, as root in a writable folder: never beside the program", true, false, true,
         false, Variable::Absolute, State::Missing, "qandor", Lands::VariableFolder, 0},
        {"packaged, a log beside the program is left alone", true, true, true, true,
         Variable::Absolute, State::Missing, "qandor", Lands::VariableFolder, 0},
        {"packaged, variable unset: ~/.local/state", true, true, true, false, Variable::Unset,
         State::Missing, "qandor", Lands::HomeFolder, 0},
        {"packaged, state folder present: used as it is", true, true, true, false,
         Variable::Absolute, State::Present, "qandor", Lands::VariableFolder, 0},
        {"packaged, renamed program: the log is named after it", true, true, true, false,
         Variable::Absolute, State::Missing, "Q-tool.bin", Lands::VariableFolder, 0},
        {"packaged, state folder not writable: File access denied", true, true, true, false,
         Variable::Absolute, State::NotWritable, "qandor", Lands::Nowhere, 5},
        {"packaged, state folder cannot be made: File access denied", true, true, true, false,
         Variable::Absolute, State::CannotBeMade, "qandor", Lands::Nowhere, 5},
    };
    // The unprivileged child must reach every folder of the row.
    fs::permissions(dir.path(), fs::perms::all);
    // The execute bits stay because on a folder they permit looking up names inside it. Without
    // them, a writable log in a read-only program folder could not be opened either.
    constexpr auto readOnly = fs::perms::owner_read | fs::perms::owner_exec |
                              fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
    int number = 0;
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        // Each row gets a folder tree of its own, so closed folders and logs left by one row
        // cannot influence the next.
        const fs::path row = dir / ("row " + std::to_string(++number));
        const fs::path programFolder = row / "program";
        const fs::path home = row / "home";
        const fs::path variableFolder = row / "state";
        fs::create_directories(programFolder);
        fs::create_directories(home);
        // Set explicitly after creation, because the umask may have removed write bits that the
        // unprivileged child needs.
        for (const fs::path& folder : {row, programFolder, home}) {
            fs::permissions(folder, fs::perms::all);
        }
        // Only the last extension is replaced, so the renamed program "Q-tool.bin" gives
        // "Q-tool.LOG".
        const std::string logLeaf = core::replaceExtension(c.program, ".LOG").string();
        const fs::path beside = programFolder / logLeaf;
        // The log has to be made before the folder is closed below, since creating a file needs
        // write permission on the folder.
        if (c.logBesideProgram) {
            writeFile(beside, bytesOf("old\r\n"));
            fs::permissions(beside, fs::perms::all);
        }
        if (!c.programFolderWritable) {
            fs::permissions(programFolder, readOnly);
        }
        // The expected place, worked out apart from the code under test: "state/qandor" in the row
        // for an absolute variable, ".local/state/qandor" under the home folder for the other
        // three kinds.
        const fs::path stateFolder =
            (c.variable == Variable::Absolute ? variableFolder : home / ".local" / "state") /
            "qandor";
        switch (c.state) {
        case State::Missing:
            break;
        case State::Present:
            fs::create_directories(stateFolder);
            fs::permissions(stateFolder, fs::perms::all);
            break;
        case State::NotWritable:
            fs::create_directories(stateFolder);
            fs::permissions(stateFolder, readOnly);
            break;
        case State::CannotBeMade:
            fs::create_directories(stateFolder.parent_path());
            fs::permissions(stateFolder.parent_path(), readOnly);
            break;
        }

        // The environment, the working folder and the log hooks are changed in the child alone, so
        // the fixture's own settings still hold for the next row.
        const int status = runInChild(
            [&] {
                ::setenv("HOME", home.c_str(), 1);
                switch (c.variable) {
                case Variable::Unset:
                    ::unsetenv("XDG_STATE_HOME");
                    break;
                case Variable::Empty:
                    ::setenv("XDG_STATE_HOME", "", 1);
                    break;
                case Variable::Relative:
                    // Would land in the working folder, were it not ignored.
                    if (::chdir(row.c_str()) != 0) {
                        // 98 is no code from the table, so a failed chdir() shows as a broken
                        // setup and not as a result of the log.
                        return 98;
                    }
                    ::setenv("XDG_STATE_HOME", "state", 1);
                    break;
                case Variable::Absolute:
                    ::setenv("XDG_STATE_HOME", variableFolder.c_str(), 1);
                    break;
                }
                // These replace what SetUp() chose, and must be in place before logFileName() is
                // asked, since the place depends on both.
                log::setPackaged(c.packaged);
                log::setExecutablePath(programFolder / c.program);
                return ioCodeOf([] {
                    log::appendEntry(log::logFileName(), {"/k", "/s", "/d", "Encrypt", false});
                });
            },
            c.asUser);
        EXPECT_EQ(status, c.code);

        const std::string added = kWhen + " | Using Key | k\r\nInput File | /s\r\n" +
                                  "Output File | /d\r\nEncrypt | No Password\r\n";
        // When a log was there beforehand its content must still lead the file, whether the entry
        // lands behind it or somewhere else.
        const std::string old = c.logBesideProgram ? "old\r\n" : "";
        std::string besideAfter = old;
        if (c.lands == Lands::BesideProgram) {
            // The separator belongs only in front of an entry that joins an existing log.
            if (!old.empty()) {
                besideAfter.append(kStars).append("\r\n");
            }
            besideAfter += added;
        }
        // Empty expected text stands for no file at all: a zero-length log left behind by a probe
        // for write permission would fail here.
        if (besideAfter.empty()) {
            EXPECT_FALSE(fs::exists(beside));
        } else {
            EXPECT_EQ(readFile(beside), bytesOf(besideAfter));
        }
        const fs::path inState = stateFolder / logLeaf;
        // In both cases the log is new, so its expected content is the entry without a separator.
        const bool stateLog = c.lands == Lands::VariableFolder || c.lands == Lands::HomeFolder;
        EXPECT_EQ(fs::exists(inState), stateLog);
        if (stateLog) {
            EXPECT_EQ(readFile(inState), bytesOf(added));
            // Checks both candidate roots, so a run that writes in the right one but also creates
            // the other is caught.
            EXPECT_EQ(fs::exists(variableFolder), c.lands == Lands::VariableFolder);
            EXPECT_EQ(fs::exists(home / ".local"), c.lands == Lands::HomeFolder);
        } else {
            // Nothing was made where it was not needed.
            EXPECT_EQ(fs::exists(stateFolder), c.state == State::NotWritable);
        }
        if (stateLog && c.state == State::Missing) {
            // Every folder made for it is private to the user, as the XDG rules ask.
            const fs::path top =
                c.lands == Lands::VariableFolder ? variableFolder : home / ".local";
            // Walks upwards and includes the topmost folder made: for the home case "qandor",
            // "state" and ".local", stopping at the home folder itself, which the test created
            // with other permissions.
            for (fs::path folder = stateFolder; folder != top.parent_path();
                 folder = folder.parent_path()) {
                struct stat made {};
                ASSERT_EQ(::stat(folder.c_str(), &made), 0) << folder;
                // The mask drops the file type but keeps the set-ID and sticky bits along with the
                // permissions, so 0700 must match exactly.
                EXPECT_EQ(made.st_mode & 07777, 0700U) << folder;
            }
        }
        if (c.state == State::Present) {
            EXPECT_EQ(fs::status(stateFolder).permissions(), fs::perms::all); // left as it was
        }
        // The child's working folder is the row's folder, so a relative "state" that was followed
        // would appear exactly here.
        if (c.variable == Variable::Relative) {
            EXPECT_FALSE(fs::exists(row / "state"));
        }
    }
#endif
}

TEST_F(Log, CharactersThatBreakOrReorderALineAreWrittenAsQuestionMarks)
{
    // One question mark stands for one character, not one byte: the C1 row has six bytes for three
    // characters and is logged with three marks.
    const struct {
        const char* what;
        std::string name;
        std::string logged;
    } table[] = {
        {"C0 controls", "a\x01\tb\x1F", "a??b?"},
        {"DEL", "a\x7F", "a?"},
        {"C1 controls, next line among them", "a\xC2\x80\xC2\x85\xC2\x9F", "a???"},
        {"line and paragraph separators", "a\xE2\x80\xA8\xE2\x80\xA9", "a??"},
        {"left-to-right and right-to-left marks", "\xE2\x80\x8E\xE2\x80\x8F", "??"},
        {"embeddings and overrides U+202A..U+202E", "\xE2\x80\xAA\xE2\x80\xAE.fdp", "??.fdp"},
        {"isolates U+2066..U+2069", "\xE2\x81\xA6x\xE2\x81\xA9", "?x?"},
        {"neighbours that stay: U+00A0, U+200D, U+2027, U+202F, U+2065, U+206A",
         "\xC2\xA0\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xC2\xA0\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"letters, accents and emoji stay", "r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x94\x91",
         "r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x94\x91"},
        {"bytes that are not UTF-8 stay, a lone 0x85 too", "a\x85\xFF\xC2", "a\x85\xFF\xC2"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        fs::remove(logName);
        if (kWindows && c.name.find('\x85') != std::string::npos) {
            continue; // Windows names are UTF-16: no stray bytes (their twin comes below)
        }
        log::appendEntry(logName, {"/k", fromUtf8("/s/" + c.name), "/d", "Encrypt", false});
        EXPECT_EQ(readFile(logName),
                  bytesOf(kWhen + " | Using Key | k\r\n" + "Input File | /s/" + c.logged +
                          "\r\n"
                          "Output File | /d\r\n"
                          "Encrypt | No Password\r\n"));
    }
    if (kWindows) {
        // A Windows name is UTF-16 and may hold a surrogate without its partner: it is written as
        // U+FFFD, and the rest stays.
        fs::remove(logName);
        // The surrogate is added as a number between two literals because it is only half of a
        // pair and no character by itself.
        const std::wstring lone = std::wstring(L"/s/a") + static_cast<wchar_t>(0xD800) + L"b";
        log::appendEntry(logName, {"/k", fs::path(lone), "/d", "Encrypt", false});
        const Bytes text = readFile(logName);
        // EF BF BD is U+FFFD in UTF-8. The literal is split before "b" because a hex escape takes
        // in each hex digit that follows, and "b" is one.
        EXPECT_NE(std::string(text.begin(), text.end())
                      .find("Input File | /s/a\xEF\xBF\xBD"
                            "b\r\n"),
                  std::string::npos);
    }
    // The key's name is its own field: the same rule holds there.
    fs::remove(logName);
    log::appendEntry(logName, {fromUtf8("/k/a\xE2\x80\xAE"
                                        "b"),
                               "/s", "/d", "Encrypt", false});
    const Bytes text = readFile(logName);
    const std::string expected = kWhen + " | Using Key | a?b\r\n";
    EXPECT_EQ(
        std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected);
}

// Checks that `bytes` is entries of four lines with one separator line between each two, and
// returns how often each source name occurs. A program that opened the log just after another
// created it may have taken it for an existing empty log and put a separator first, as the
// described rule for such a log asks.
std::map<std::string, int> entriesOf(const Bytes& bytes)
{
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    // getline() splits at LF and drops it, so a proper line still ends in CR here; a line without
    // one was cut or has the wrong ending.
    for (std::string line; std::getline(text, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
        line.pop_back();
        lines.push_back(line);
    }
    std::map<std::string, int> seen;
    // Steps over a separator at the very top, so the loop below can begin at an entry either way.
    std::size_t at = !lines.empty() && lines[0] == kStars ? 1 : 0;
    while (at < lines.size()) {
        // Guards the four indexed reads below: with fewer than four lines left they would run past
        // the end, so the rest is reported as torn and the loop stops.
        if (at + 4 > lines.size()) {
            ADD_FAILURE() << "a torn entry at line " << at;
            break;
        }
        // Cuts off the 16 characters of the prefix by length alone; the comparison two lines down
        // then proves that they were the right ones. The same tag must appear in the destination,
        // which catches lines of two entries mixed together.
        const std::string tag = lines[at + 1].substr(std::string("Input File | /s/").size());
        EXPECT_EQ(lines[at], kWhen + " | Using Key | k");
        EXPECT_EQ(lines[at + 1], "Input File | /s/" + tag);
        EXPECT_EQ(lines[at + 2], "Output File | /d/" + tag);
        EXPECT_EQ(lines[at + 3], "Encrypt | No Password");
        ++seen[tag];
        at += 4;
        // A separator is due only when more lines follow. One left at the end of the log is
        // skipped too, and then the loop finds no further entry.
        if (at < lines.size()) {
            if (lines[at] != kStars) {
                ADD_FAILURE() << "no separator at line " << at << ": " << lines[at];
                break;
            }
            ++at;
        }
    }
    return seen;
}

TEST_F(Log, ProgramsAppendingAtOnceKeepEveryEntryAndSeparatorWhole)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "POSIX by nature: forked programs (Windows twin: Log.WritersAppendingAtOnceOnWindows)";
#else
    // Rounds of several programs that start together on a log that does not exist yet, so the
    // moment of its creation is raced again and again.
    constexpr int kRounds = 20;
    // Four programs with ten entries each make 40 distinct tags a round, such as "2-7" for the
    // eighth entry of the third program.
    constexpr int kPrograms = 4;
    constexpr int kEntries = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        fs::remove(logName);
        // The pipe is the starting gate. Nothing is written to it: read() returns at end of file,
        // which comes only when the test and each child have closed their copies of the writing
        // end. A copy left open would hold them all back.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kPrograms; ++p) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child does its work inside this block and leaves through _exit(), so it never
            // carries on with the test or runs the parent's clean-up at exit.
            if (pid == 0) {
                ::alarm(120);
                ::close(start[1]);
                char go = 0;
                static_cast<void>(::read(start[0], &go, 1)); // returns when the test lets go
                int status = 0;
                // Stops at the first failure, so the exit status is the code of the error that
                // came first.
                for (int e = 0; e < kEntries && status == 0; ++e) {
                    const std::string tag = std::to_string(p) + "-" + std::to_string(e);
                    status = ioCodeOf([&] {
                        log::appendEntry(logName,
                                         {"/k", "/s/" + tag, "/d/" + tag, "Encrypt", false});
                    });
                }
                ::_exit(status);
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // A child ended by a signal, such as the alarm after 120 seconds of waiting for a
            // lock, has no exit status and fails here too.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::map<std::string, int> seen = entriesOf(readFile(logName));
        // 40 different tags mean that no entry was lost; the counts of one below mean that none
        // was written twice.
        EXPECT_EQ(seen.size(), std::size_t{kPrograms * kEntries});
        for (const auto& [tag, count] : seen) {
            EXPECT_EQ(count, 1) << tag;
        }
    }
#endif
}

#ifdef _WIN32
TEST_F(Log, FailuresOnWindows)
{
    writeFile(dir / "readonly.LOG", bytesOf("old\r\n"));
    fs::permissions(dir / "readonly.LOG", fs::perms::owner_read); // the read-only attribute
    writeFile(dir / "held.LOG", bytesOf("old\r\n"));
    fs::create_directory(dir / "folder.LOG");
    const fs::path tooLong = dir / std::string(255 - dir.path().native().size(), 'q');
    // Share mode 0 refuses further opens for as long as this handle lives, in the same process
    // too. The file therefore has to be written before this call and can be read back only after
    // CloseHandle().
    const HANDLE held = ::CreateFileW((dir / "held.LOG").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const struct {
        const char* what;
        fs::path log;
        int code;
    } table[] = {
        {"existing log with the read-only attribute", dir / "readonly.LOG", 5},
        {"a folder in the log's place", dir / "folder.LOG", 5},
        {"missing folder", dir / "gone" / "qandor.LOG", 3},
        {"full name of 260 units", core::replaceExtension(tooLong, ".LOG"), 3},
        // ERROR_SHARING_VIOLATION has no text of its own in the table.
        {"held open by another program without sharing", dir / "held.LOG", 32},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        // Counted anew for each row, so a handle lost on one error path is reported under that
        // row's name.
        const std::size_t before = openHandles();
        EXPECT_EQ(ioCodeOf([&] {
                      log::appendEntry(c.log, {"/k", "/s", "/d", "Encrypt", false});
                  }),
                  c.code);
        EXPECT_EQ(openHandles(), before);
    }
    ::CloseHandle(held);
    EXPECT_EQ(readFile(dir / "readonly.LOG"), bytesOf("old\r\n"));
    EXPECT_EQ(readFile(dir / "held.LOG"), bytesOf("old\r\n"));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_FALSE(fs::exists(core::replaceExtension(tooLong, ".LOG")));
    // Takes the read-only attribute off again, since Windows' plain delete call refuses a file
    // that has it.
    fs::permissions(dir / "readonly.LOG", fs::perms::owner_all);
}

TEST_F(Log, PlaceOnWindows)
{
    const std::string added = kWhen + " | Using Key | k\r\nInput File | /s\r\n" +
                              "Output File | /d\r\nEncrypt | No Password\r\n";
    const log::Entry entry{"/k", "/s", "/d", "Encrypt", false};
    fs::create_directory(dir / "program");
    // A portable copy in a folder the user may write: beside the program.
    log::setExecutablePath(dir / "program" / "qandor.exe");
    // Only the name is asked for here, and no entry is written, which lets the last check of this
    // test expect an empty program folder.
    EXPECT_EQ(log::logFileName(), dir / "program" / "qandor.LOG");
    // The packaged build: %LOCALAPPDATA%\Qandor, made when missing, the log named after the
    // program.
    log::setPackaged(true);
    log::setExecutablePath(dir / "program" / "Q-tool.exe");
    // The fixture points LOCALAPPDATA at "local" in the temporary folder, which does not exist
    // yet, so both folders on the way to the log have to be made.
    const fs::path name = log::logFileName();
    EXPECT_EQ(name, dir / "local" / "Qandor" / "Q-tool.LOG");
    log::appendEntry(name, entry);
    EXPECT_EQ(readFile(name), bytesOf(added));
    // Shows that the packaged build wrote nothing beside the program although that folder was
    // writable, and that asking for the portable name left no file behind.
    EXPECT_TRUE(fs::is_empty(dir / "program"));
}

TEST_F(Log, WritersAppendingAtOnceOnWindows)
{
    // Threads, each with a handle of its own, stand in for programs: Windows' byte-range locks
    // hold between handles of one process as between processes.
    constexpr int kRounds = 5;
    constexpr int kWriters = 4;
    constexpr int kEntries = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        fs::remove(logName);
        std::vector<std::thread> writers;
        // Sized before the threads start, so the vector never moves, and each thread touches only
        // its own element; that is why no lock is needed.
        std::vector<int> codes(kWriters, 0);
        for (int w = 0; w < kWriters; ++w) {
            // The writer's number is copied because the loop goes on changing it. What is captured
            // by reference outlives the threads, as they are joined before the round ends.
            writers.emplace_back([&, w] {
                for (int e = 0; e < kEntries && codes[static_cast<std::size_t>(w)] == 0; ++e) {
                    const std::string tag = std::to_string(w) + "-" + std::to_string(e);
                    codes[static_cast<std::size_t>(w)] = ioCodeOf([&] {
                        log::appendEntry(logName,
                                         {"/k", "/s/" + tag, "/d/" + tag, "Encrypt", false});
                    });
                }
            });
        }
        // The codes and the log may be read only after each thread has ended, which the joins
        // ensure.
        for (auto& writer : writers) {
            writer.join();
        }
        EXPECT_EQ(codes, std::vector<int>(kWriters, 0));
        const std::map<std::string, int> seen = entriesOf(readFile(logName));
        EXPECT_EQ(seen.size(), std::size_t{kWriters * kEntries});
    }
}
#endif

} // namespace
} // namespace qandor::test
