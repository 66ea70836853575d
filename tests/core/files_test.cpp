// Failures of the file layer and the routines: each error by a real fault, and nothing lost.
#include "core/cipher.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/text.h"
#include "support/test_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

class FileFailures : public ::testing::Test {
protected:
    FileFailures()
    {
        writeFile(dir / "key", key);
        writeFile(dir / "source", plain);
    }

    core::packet request(const fs::path& source, const fs::path& destination) const
    {
        core::packet r;
        r.sf = source;
        r.df = destination;
        r.key = keyringOf(key, Direction::Encrypt);
        return r;
    }

    TempDir dir;
    Bytes key = randomKeyFile(21);
    Bytes plain = randomBytes(3 * (std::size_t{1} << 20U), 22);
};

TEST(ErrorTexts, EveryCodeOfTheTable)
{
    const std::pair<int, const char*> table[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {6, "I/O error 6"},
        {123, "I/O error 123"},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(core::ioErrorText(code), text);
        EXPECT_STREQ(core::EInOutError(code).what(), text);
    }
    // EIO is errno 5 but not "access denied": the text follows the code it is raised with.
    EXPECT_STREQ(core::ioErrorFromErrno(EIO, "/x").what(), "I/O error 5");
}

TEST(ErrorTexts, FullStopRule)
{
    const std::pair<std::string, std::string> table[] = {
        {"File not found", "File not found."},
        {"Ends in a stop.", "Ends in a stop."},
        {"Ends in a comma,", "Ends in a comma,"},  // ',' < '.'
        {"Ends in a slash/", "Ends in a slash/."}, // '/' > '.'
        {"Ends in a space ", "Ends in a space "},
        {"caf\xC3\xA9", "caf\xC3\xA9."},
        {"", ""},
    };
    for (const auto& [text, shown] : table) {
        EXPECT_EQ(core::withFullStop(text), shown) << text;
    }
}

TEST_F(FileFailures, KeyLoadErrors)
{
    writeFile(dir / "one.key", Bytes(core::kKeyringSize, 1));
    writeFile(dir / "empty.key", {});
    core::Keyring k{};
    const auto load = [&](const fs::path& name, Direction d) {
        return ioCodeOf([&] { core::loadKeyring(name, d, k); });
    };
    EXPECT_EQ(load(dir / "missing.key", Direction::Encrypt), 2);
    EXPECT_EQ(load(dir / "no-folder" / "x.key", Direction::Encrypt), 3);
    EXPECT_EQ(load(dir / "one.key", Direction::Encrypt), 0);
    EXPECT_EQ(load(dir / "one.key", Direction::Decrypt), 100);
    EXPECT_EQ(load(dir / "empty.key", Direction::Encrypt), 100);
    EXPECT_EQ(load(dir / "empty.key", Direction::Decrypt), 100);
    EXPECT_EQ(load(dir.path(), Direction::Encrypt), 5); // a folder
}

TEST_F(FileFailures, RoutineErrorsLeaveNoDestination)
{
    const std::string longName(300 - dir.path().string().size(), 'n');
    const struct {
        const char* what;
        fs::path source;
        fs::path destination;
        int code;
    } table[] = {
        {"missing source", dir / "missing", dir / "out", 2},
        {"missing source folder", dir / "nope" / "src", dir / "out", 3},
        {"missing destination folder", dir / "source", dir / "nope" / "out", 3},
        {"source name over 259 units", dir / longName, dir / "out", 3},
        {"destination name over 259 units", dir / "source", dir / longName, 3},
        {"destination is a folder", dir / "source", dir.path(), 5},
        {"destination is a device", dir / "source", "/dev/null", 5},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ioCodeOf([&] { core::mode0_e(request(c.source, c.destination)); }), c.code);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "source"}));
    }
}

TEST_F(FileFailures, TheNameRuleCountsUtf16Units)
{
    // 259 units pass the rule (the system then rejects the long leaf); 260 fail it first.
    const auto nameOfUnits = [&](std::size_t units) {
        const std::size_t prefix = core::utf16Units(dir.path()) + 1;
        std::string leaf;
        // "é" is two bytes of UTF-8 but one unit; "🔑" four bytes and two units.
        for (std::size_t n = prefix; n + 2 <= units; n += 2) {
            leaf += "\xF0\x9F\x94\x91";
        }
        if ((units - prefix) % 2 == 1) {
            leaf += "\xC3\xA9";
        }
        return dir / leaf;
    };
    EXPECT_EQ(core::utf16Units(nameOfUnits(259)), 259U);
    EXPECT_EQ(core::utf16Units(nameOfUnits(260)), 260U);
    EXPECT_NO_THROW(core::checkNameLength(nameOfUnits(259)));
    EXPECT_EQ(ioCodeOf([&] { core::checkNameLength(nameOfUnits(260)); }), 3);
}

TEST_F(FileFailures, ReadOnlyKeyAndSourceWork)
{
    fs::permissions(dir / "key", fs::perms::owner_read);
    fs::permissions(dir / "source", fs::perms::owner_read);
    const int status = runInChild(
        [&] {
            core::packet r = request(dir / "source", dir / "out");
            core::loadKeyring(dir / "key", Direction::Encrypt, r.key);
            core::mode0_e(r);
            return 0;
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir / "out").size(), plain.size());
}

TEST_F(FileFailures, UnreadableFilesAndUnwritableFoldersAsAnUnprivilegedUser)
{
    // The child drops to an unprivileged user, so everything it touches must be reachable.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "source", fs::perms::all);
    fs::create_directory(dir / "locked");
    // No write bit for anyone, so the test holds for a developer who is not root too.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    writeFile(dir / "secret", plain);
    fs::permissions(dir / "secret", fs::perms::none);
    writeFile(dir / "readonly-out", {9});
    fs::permissions(dir / "readonly-out",
                    fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write |
                                       fs::perms::others_write));
    const struct {
        const char* what;
        fs::path source;
        fs::path destination;
    } table[] = {
        {"unreadable source", dir / "secret", dir / "out"},
        {"unwritable folder", dir / "source", dir / "locked" / "out"},
        {"existing destination without write permission", dir / "source", dir / "readonly-out"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        const int status = runInChild(
            [&] { return ioCodeOf([&] { core::mode0_e(request(c.source, c.destination)); }); },
            true);
        EXPECT_EQ(status, 5);
    }
    EXPECT_EQ(readFile(dir / "readonly-out"), Bytes{9});
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

TEST_F(FileFailures, AWriteFailingPartWayIsDiskFullAndKeepsTheOldDestination)
{
    writeFile(dir / "out", {7, 7, 7});
    const int status = runInChild(
        [&] {
            // Writes past 1.5 MiB fail with EFBIG, as on a full disk.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{3U << 19U, 3U << 19U};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return ioCodeOf([&] { core::mode0_e(request(dir / "source", dir / "out")); });
        },
        false);
    EXPECT_EQ(status, 101);
    EXPECT_EQ(readFile(dir / "out"), (Bytes{7, 7, 7}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "out", "source"}));
}

TEST_F(FileFailures, TooManyOpenFiles)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer runtime needs free descriptors (a pipe) to check pointers";
#endif
    const int status = runInChild(
        [&] {
            // Room for the standard streams and nothing else.
            for (int fd = 3; fd < 1024; ++fd) {
                ::close(fd);
            }
            const rlimit limit{3, 3};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            return ioCodeOf([&] { core::mode0_e(request(dir / "source", dir / "out")); });
        },
        false);
    EXPECT_EQ(status, 4);
}

TEST_F(FileFailures, AnErrnoOutsideTheTableReadsIoErrorN)
{
    // Opening a socket as a file fails with ENXIO (6), which has no text of its own.
    const fs::path socketName = dir / "sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketName.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    try {
        core::mode0_e(request(socketName, dir / "out"));
        ADD_FAILURE() << "no error";
    } catch (const core::EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), ENXIO);
        EXPECT_STREQ(error.what(), "I/O error 6");
    }
    ::close(fd);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(FileFailures, SourceAsItsOwnDestinationIsRefusedUntouched)
{
    fs::create_hard_link(dir / "source", dir / "hard");
    fs::create_symlink(dir / "source", dir / "soft");
    for (const auto& destination : {dir / "source", dir / "hard", dir / "soft"}) {
        SCOPED_TRACE(destination.string());
        try {
            core::mode0_d(request(dir / "source", destination));
            ADD_FAILURE() << "not refused";
        } catch (const core::ERefused& refusal) {
            EXPECT_STREQ(refusal.what(), "The destination is the source file");
        }
        EXPECT_EQ(readFile(dir / "source"), plain);
    }
}

TEST_F(FileFailures, EmptySourceGivesAnEmptyDestination)
{
    writeFile(dir / "empty", {});
    writeFile(dir / "out", {1, 2});
    core::mode0_e(request(dir / "empty", dir / "out"));
    EXPECT_TRUE(readFile(dir / "out").empty());
}

TEST_F(FileFailures, ReplacingKeepsPermissionBitsAndFollowsLinks)
{
    writeFile(dir / "target", {1});
    fs::permissions(dir / "target",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("target", dir / "link");
    core::mode0_e(request(dir / "source", dir / "link"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFile(dir / "target").size(), plain.size());
    EXPECT_EQ(fs::status(dir / "target").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Bits the umask would strip from a new file stay on a replaced one.
    const mode_t oldMask = ::umask(022);
    writeFile(dir / "shared", {1});
    fs::permissions(dir / "shared", fs::perms::all & ~fs::perms::owner_exec &
                                        ~fs::perms::group_exec & ~fs::perms::others_exec);
    core::mode0_e(request(dir / "source", dir / "shared"));
    ::umask(oldMask);
    EXPECT_EQ(fs::status(dir / "shared").permissions() & fs::perms::all,
              fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                  ~fs::perms::others_exec);
}

TEST_F(FileFailures, NoHandleStaysOpenAfterAFailure)
{
    const auto openHandles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openHandles();
    writeFile(dir / "one.key", Bytes(core::kKeyringSize, 1));
    core::Keyring k{};
    EXPECT_EQ(ioCodeOf([&] { core::loadKeyring(dir / "one.key", Direction::Decrypt, k); }), 100);
    EXPECT_EQ(ioCodeOf([&] { core::mode0_e(request(dir / "source", dir / "nope" / "x")); }), 3);
    EXPECT_EQ(openHandles(), before);
}

} // namespace
} // namespace qandor::test
