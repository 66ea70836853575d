// SPDX-License-Identifier: GPL-3.0-or-later
// Failures of the file layer and the routines: each error by a real fault, and nothing lost.
#include "core/cipher/stream.h"
#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/files/newfile.h"
#include "core/keys/password.h"
#include "core/secrets/process.h"
#include "core/text/text.h"
#include "key_and_source.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;
using core::TemporaryKind;

#ifndef _WIN32
// Long enough for a loaded machine; it only ever matters when an operation blocks for good.
constexpr unsigned kDeadlineSeconds = 60;

// Runs `body` in a child that a watchdog (SIGALRM) ends after kDeadlineSeconds, so an operation
// that blocks fails the test (status 253) instead of hanging it.
int runWithDeadline(const std::function<int()>& body, bool dropPrivileges = false)
{
    return runInChild(
        [&] {
            ::alarm(kDeadlineSeconds);
            return body();
        },
        dropPrivileges);
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const fs::path& name)
{
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

// A write failing past `bytes` with EFBIG, as on a full disk (in a child: the limit stays).
void limitFileSize(rlim_t bytes)
{
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// From here on, each write of a page or more, and each writev, to a descriptor past the standard
// three takes no byte and reports no error, as a file system may have it (in a child: the filter
// stays). Smaller writes pass: the sanitizers write a few bytes into a pipe to learn whether
// memory may be read. False where the filter cannot be set.
bool writesTakeNothing()
{
#ifdef __x86_64__
    constexpr std::uint32_t kDescriptor = offsetof(seccomp_data, args); // the low halves
    constexpr std::uint32_t kCount = kDescriptor + 2 * sizeof(std::uint64_t);
    constexpr std::uint32_t kPage = 4096;
    std::array<sock_filter, 13> program{{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_writev, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCount),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, kPage, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kDescriptor),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0U), // the call returns 0, not -1
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    }};
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
    return false;
#endif
}
#endif

class FileFailures : public KeyAndSource {
protected:
    FileFailures() : KeyAndSource(21, 3 * (std::size_t{1} << 20U), 22) {}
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
    // (On Windows the system's number 5 is ERROR_ACCESS_DENIED itself.)
    if (!kWindows) {
        EXPECT_STREQ(core::ioErrorFromErrno(EIO, "/x").what(), "I/O error 5");
    }
}

// Every code has a text of its own, without the full stop the display adds.
TEST(ErrorTexts, EveryErrorCodeHasItsOwnTextWithoutAFullStop)
{
    std::set<std::string> seen;
    for (std::size_t i = 0; i < static_cast<std::size_t>(core::ErrorCode::kCount); ++i) {
        const std::string text = core::errorText(static_cast<core::ErrorCode>(i));
        SCOPED_TRACE(text);
        EXPECT_FALSE(text.empty() || text.ends_with('.') || text == "Unknown error");
        EXPECT_TRUE(seen.insert(text).second) << "two codes share it";
    }
}

// What a failure keeps until it is shown: the code where the error has one, the number of an I/O
// error that has no text of its own, and any other exception's own text.
TEST(ErrorTexts, AFaultKeepsTheCodeOrTheNumberOrTheText)
{
    const auto of = [](const auto& error) { return core::faultOf(error); };
    using core::ErrorCode;
    EXPECT_EQ(of(core::EInOutError(core::io::kAccessDenied)), core::Fault(ErrorCode::AccessDenied));
    EXPECT_EQ(of(core::EInOutError(106)), core::Fault(ErrorCode::InvalidNumericInput));
    EXPECT_EQ(of(core::EInOutError(123)), core::Fault::ioNumber(123));
    // The number of a system error is never read as a code of the table.
    EXPECT_EQ(of(core::EInOutError::fromSystemCode(5)), core::Fault::ioNumber(5));
    EXPECT_EQ(of(core::EInOutError::fromSystemCode(5)).english(), "I/O error 5");
    EXPECT_EQ(of(core::ERefused(ErrorCode::DestinationTaken)),
              core::Fault(ErrorCode::DestinationTaken));
    EXPECT_EQ(of(core::ERefused(ErrorCode::DestinationTaken)).english(),
              "The destination already exists and was left as it is");
    EXPECT_EQ(of(std::runtime_error("Its own words.")), core::Fault::ownText("Its own words."));
    if (!kWindows) {
        const fs::filesystem_error denied("x", "/x",
                                          std::make_error_code(std::errc::permission_denied));
        EXPECT_EQ(of(denied), core::Fault(ErrorCode::AccessDenied));
    }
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
        // Both names are bound before the source is opened.
        {"missing source, destination name over 259 units", dir / "missing", dir / longName, 3},
        {"destination is a folder", dir / "source", dir.path(), 5},
        {"destination is a device", dir / "source", kWindows ? dir / "NUL" : "/dev/null", 5},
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

TEST_F(FileFailures, ADestinationOf259UnitsIsWrittenThroughItsLongerTemporaryNeighbour)
{
    // The temporary file's name is longer than "out...", so beside a destination of 259 units its
    // full name passes MAX_PATH on Windows (the long-path prefix takes it there).
    const std::size_t folderUnits = core::utf16Units(dir.path()) + 1;
    const fs::path folder =
        dir / std::string(std::min<std::size_t>(200, 259 - folderUnits - 30), 'f');
    fs::create_directory(folder);
    const std::size_t leafUnits = 259 - core::utf16Units(folder) - 1;
    const fs::path destination = folder / std::string(leafUnits, 'o');
    ASSERT_EQ(core::utf16Units(destination), 259U);
    core::mode0_e(request(dir / "source", destination));
    EXPECT_EQ(readFile(destination).size(), plain.size());
    EXPECT_EQ(dir.entries().size(), 3U); // key, source and the folder: nothing stray

    const fs::path tooLong = folder / std::string(leafUnits + 1, 'o');
    EXPECT_EQ(ioCodeOf([&] { core::mode0_e(request(dir / "source", tooLong)); }),
              core::io::kInvalidFilename);
    EXPECT_FALSE(fs::exists(tooLong));
}

TEST_F(FileFailures, ReadOnlyKeyAndSourceWork)
{
    // On Windows: the read-only attribute.
    fs::permissions(dir / "key", fs::perms::owner_read);
    fs::permissions(dir / "source", fs::perms::owner_read);
    const auto body = [&] {
        core::packet r = request(dir / "source", dir / "out");
        core::loadKeyring(dir / "key", Direction::Encrypt, r.key);
        core::mode0_e(r);
        return 0;
    };
#ifdef _WIN32
    EXPECT_EQ(body(), 0);
#else
    EXPECT_EQ(runInChild(body, false), 0);
#endif
    EXPECT_EQ(readFile(dir / "out").size(), plain.size());
}

TEST_F(FileFailures, UnreadableFilesAndUnwritableFoldersAsAnUnprivilegedUser)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: an unprivileged user through setuid in a forked child "
                    "(Windows twins: files_win32_test.cpp)";
#else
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
#endif
}

TEST_F(FileFailures, AWriteFailingPartWayIsDiskFullAndKeepsTheOldDestination)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: RLIMIT_FSIZE and SIGXFSZ";
#else
    writeFile(dir / "out", {7, 7, 7});
    const struct {
        const char* what;
        bool hardened;
        int status;
    } table[] = {
        // SIGXFSZ kills the process by default (reported as 253 by the child runner)...
        {"plain process: killed by SIGXFSZ", false, 253},
        // ...and with the signal ignored the write fails with EFBIG instead.
        {"hardened process: Disk full", true, core::io::kDiskFull},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        const int status = runInChild(
            [&] {
                if (c.hardened) {
                    core::hardenProcess();
                }
                limitFileSize(3U << 19U); // 1.5 MiB of the 3 MiB source
                return ioCodeOf([&] { core::mode0_e(request(dir / "source", dir / "out")); });
            },
            false);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(readFile(dir / "out"), (Bytes{7, 7, 7}));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "out", "source"}));
    }
#endif
}

TEST_F(FileFailures, TooManyOpenFiles)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: RLIMIT_NOFILE";
#else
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
#endif
}

TEST_F(FileFailures, AnErrnoOutsideTheTableReadsIoErrorN)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "POSIX by nature: errno EIO (the system's number 5 on Windows is "
           "ERROR_ACCESS_DENIED; Windows twin: WindowsErrors.TheSystemsNumbersGoThroughTheTable)";
#else
    // EIO (5) has no text of its own: it must not read as code 5's "File access denied". (A
    // failing read in a whole run is the scheduler tests' EIO reader.)
    const core::EInOutError error = core::ioErrorFromErrno(EIO, dir / "source");
    EXPECT_EQ(error.ErrorCode(), EIO);
    EXPECT_STREQ(error.what(), "I/O error 5");
#endif
}

TEST_F(FileFailures, SourceAsItsOwnDestinationIsRefusedUntouched)
{
    fs::create_hard_link(dir / "source", dir / "hard");
    std::vector<fs::path> names{dir / "source", dir / "hard"};
    if (!kWindows) { // symbolic links need a privilege there
        fs::create_symlink(dir / "source", dir / "soft");
        names.push_back(dir / "soft");
    }
    for (const auto& destination : names) {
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

TEST_F(FileFailures, ADestinationWithOtherHardLinksIsRefusedUntouched)
{
    // Replacing it would split it from its other name; writing into it would lose the safe write.
    writeFile(dir / "out", {5});
    fs::create_hard_link(dir / "out", dir / "alias");
    std::vector<fs::path> names{dir / "out", dir / "alias"};
    std::vector<std::string> entries{"alias", "key", "out", "source"};
    if (!kWindows) { // symbolic links need a privilege there
        fs::create_symlink(dir / "out", dir / "soft");
        names.push_back(dir / "soft");
        entries = {"alias", "key", "out", "soft", "source"};
    }
    for (const auto& destination : names) {
        SCOPED_TRACE(destination.string());
        try {
            core::mode0_e(request(dir / "source", destination));
            ADD_FAILURE() << "not refused";
        } catch (const core::ERefused& refusal) {
            EXPECT_STREQ(refusal.what(), "The destination has other hard links");
        }
        EXPECT_EQ(readFile(dir / "out"), Bytes{5});
        EXPECT_EQ(dir.entries(), entries);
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
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: permission bits, umask and symbolic links (Windows twin: "
                    "access lists and attributes)";
#else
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
#endif
}

#ifndef _WIN32
// The POSIX ACL "user::rw- user:nobody:r-- group::r-- mask::r-- other::---" as the kernel stores
// it (little-endian version 2, then tag, permissions and id per entry).
Bytes aclGivingNobodyRead()
{
    Bytes acl{2, 0, 0, 0};
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        for (const unsigned shift : {0U, 8U}) {
            acl.push_back(static_cast<std::uint8_t>(tag >> shift));
        }
        for (const unsigned shift : {0U, 8U}) {
            acl.push_back(static_cast<std::uint8_t>(perm >> shift));
        }
        for (const unsigned shift : {0U, 8U, 16U, 24U}) {
            acl.push_back(static_cast<std::uint8_t>(id >> shift));
        }
    };
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    entry(0x01, 6, kNoId);   // owner
    entry(0x02, 4, kNobody); // one named user
    entry(0x04, 4, kNoId);   // owning group
    entry(0x10, 4, kNoId);   // mask
    entry(0x20, 0, kNoId);   // others
    return acl;
}

std::optional<Bytes> attribute(const fs::path& name, const char* key)
{
    Bytes value(4096);
    const ssize_t n = ::getxattr(name.c_str(), key, value.data(), value.size());
    if (n < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(n));
    return value;
}
#endif

TEST_F(FileFailures, ReplacingKeepsOwnerExtendedAttributesAndAcls)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: owners, extended attributes and POSIX ACLs (Windows twin: "
                    "access lists and attributes)";
#else
    writeFile(dir / "out", {1});
    const Bytes origin{'h', 't', 't', 'p'};
    if (::setxattr((dir / "out").c_str(), "user.origin", origin.data(), origin.size(), 0) != 0) {
        GTEST_SKIP() << "the test folder's file system keeps no user attributes: "
                     << std::strerror(errno);
    }
    const Bytes acl = aclGivingNobodyRead();
    const bool hasAcls = ::setxattr((dir / "out").c_str(), "system.posix_acl_access", acl.data(),
                                    acl.size(), 0) == 0;
    const std::optional<Bytes> aclBefore = attribute(dir / "out", "system.posix_acl_access");
    // Only the superuser may give a file away, so the owner part needs root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir / "out").c_str(), kNobody, kNobody), 0);
    }
    const mode_t mode = modeOf(dir / "out");

    core::mode0_e(request(dir / "source", dir / "out"));

    EXPECT_EQ(readFile(dir / "out").size(), plain.size());
    EXPECT_EQ(modeOf(dir / "out"), mode);
    EXPECT_EQ(attribute(dir / "out", "user.origin"), origin);
    if (hasAcls) {
        EXPECT_EQ(attribute(dir / "out", "system.posix_acl_access"), aclBefore);
    } else {
        std::cout << "[ note ] ACLs not checked: the file system has none\n";
    }
    if (root) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
    }
#endif
}

TEST_F(FileFailures, AUserMayReplaceAFileTheyCannotGiveAway)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: owners and setuid";
#else
    // A file of root's that anyone may write, in a folder anyone may write: its owner and group
    // cannot be kept by an unprivileged user (EPERM), which must not stop the command.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "source", fs::perms::all);
    fs::create_directory(dir / "shared");
    fs::permissions(dir / "shared", fs::perms::all);
    writeFile(dir / "shared" / "out", {1});
    fs::permissions(dir / "shared" / "out",
                    fs::perms::all &
                        ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    const int status = runWithDeadline(
        [&] {
            return ioCodeOf(
                [&] { core::mode0_e(request(dir / "source", dir / "shared" / "out")); });
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir / "shared" / "out").size(), plain.size());
    EXPECT_EQ(modeOf(dir / "shared" / "out"), 0666U);
    EXPECT_EQ(namesIn(dir / "shared"), std::vector<std::string>{"out"});
#endif
}

TEST_F(FileFailures, NoHandleStaysOpenAfterAFailure)
{
    const auto before = openHandles();
    writeFile(dir / "one.key", Bytes(core::kKeyringSize, 1));
    core::Keyring k{};
    EXPECT_EQ(ioCodeOf([&] { core::loadKeyring(dir / "one.key", Direction::Decrypt, k); }), 100);
    EXPECT_EQ(ioCodeOf([&] { core::mode0_e(request(dir / "source", dir / "nope" / "x")); }), 3);
    EXPECT_EQ(openHandles(), before);
}

// Both kinds of temporary file: the unnamed one (O_TMPFILE) and the hidden 0600 one that file
// systems without it get.
class SafeWrites : public ::testing::TestWithParam<TemporaryKind> {
protected:
    bool unnamed() const { return GetParam() == TemporaryKind::Unnamed; }

    TempDir dir;
    Bytes data = randomBytes(100000, 31);
};

// The cipher reads a buffer into pieces laid out apart, and writes them back, a call for many:
// empty pieces, a file that ends inside a piece, more pieces than one call takes.
TEST_P(SafeWrites, PiecesAreReadAndWrittenInOrder)
{
    const auto piecesOf = [](Bytes& bytes, std::size_t each) {
        std::vector<std::span<std::uint8_t>> pieces;
        for (std::size_t at = 0; at < bytes.size(); at += each) {
            pieces.emplace_back(bytes.data() + at, std::min(each, bytes.size() - at));
        }
        return pieces;
    };
    {
        core::OutputFile out(dir / "new", GetParam());
        out.write(piecesOf(data, 1000));
        out.commit();
    }
    EXPECT_EQ(readFile(dir / "new"), data);
    Bytes copy(data.size() + 500, 0xEE);
    core::InputFile whole(dir / "new");
    EXPECT_EQ(whole.read(piecesOf(copy, 700)), data.size());
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(data.size())), data);
    EXPECT_EQ(copy.back(), 0xEE);

    writeFile(dir / "short", Bytes(data.begin(), data.begin() + 999));
    Bytes room(1500, 0xEE);
    const std::vector<std::span<std::uint8_t>> apart{
        {room.data(), 0},       {room.data() + 10, 3},    {room.data() + 20, 500},
        {room.data() + 600, 0}, {room.data() + 700, 497}, {room.data() + 1300, 10}};
    core::InputFile shorter(dir / "short");
    EXPECT_EQ(shorter.read(apart), 999U);
    Bytes got;
    for (const std::span<std::uint8_t> piece : apart) {
        got.insert(got.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 999), Bytes(data.begin(), data.begin() + 999));
    EXPECT_EQ(Bytes(got.begin() + 999, got.end()), Bytes(11, 0xEE));
}

TEST_P(SafeWrites, APartialFileHasNoNameOrOnlyAPrivateOne)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: O_TMPFILE and mode 0600 under umask 0 (Windows twin: a "
                    "hidden temporary file nobody else can open)";
#else
    // No umask shields the temporary file: its mode alone must keep others out.
    const mode_t oldMask = ::umask(0);
    writeFile(dir / "old", {1});
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        {
            core::OutputFile out(dir / "new", GetParam());
            out.write(data);
            if (unnamed()) {
                EXPECT_EQ(out.temporaryName(), fs::path());
                EXPECT_EQ(dir.entries(), std::vector<std::string>{"old"});
            } else {
                ASSERT_EQ(out.temporaryName().parent_path(), dir.path());
                EXPECT_EQ(dir.entries().size(), 2U);
                EXPECT_EQ(modeOf(out.temporaryName()), 0600U);
            }
            if (commit) {
                out.commit();
            }
        }
        EXPECT_EQ(dir.entries(), commit ? (std::vector<std::string>{"new", "old"})
                                        : std::vector<std::string>{"old"});
    }
    // Committed, it is a new document: 0666 less the umask.
    EXPECT_EQ(modeOf(dir / "new"), 0666U);
    EXPECT_EQ(readFile(dir / "new"), data);
    ::umask(027);
    fs::remove(dir / "new");
    {
        core::OutputFile out(dir / "new", GetParam());
        out.commit();
    }
    EXPECT_EQ(modeOf(dir / "new"), 0640U);
    ::umask(oldMask);
#endif
}

TEST_P(SafeWrites, AFolderMovedOrSwappedDuringTheRunStrandsNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: renaming a folder with an open file inside, symbolic links "
                    "(Windows twin: the held folder cannot be renamed)";
#else
    fs::create_directory(dir / "a");
    writeFile(dir / "a" / "out", {1});
    {
        // Renamed, then committed: the file lands in the folder it was begun in.
        core::OutputFile out(dir / "a" / "out", GetParam());
        out.write(data);
        fs::rename(dir / "a", dir / "b");
        out.commit();
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"b"});
    EXPECT_EQ(namesIn(dir / "b"), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(dir / "b" / "out"), data);
    {
        // Renamed, then abandoned: the temporary file goes from where it now is.
        core::OutputFile out(dir / "b" / "out", GetParam());
        out.write(Bytes(5000, 9));
        fs::rename(dir / "b", dir / "c");
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"c"});
    EXPECT_EQ(namesIn(dir / "c"), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(dir / "c" / "out"), data);

    // A link on the path re-pointed to another folder: every step stays in the first one.
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    fs::create_directory_symlink("one", dir / "link");
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        {
            core::OutputFile out(dir / "link" / "new", GetParam());
            out.write(data);
            fs::remove(dir / "link");
            fs::create_directory_symlink(commit ? "two" : "one", dir / "link");
            if (commit) {
                out.commit();
            }
        }
        EXPECT_TRUE(namesIn(dir / "two").empty());
        EXPECT_EQ(namesIn(dir / "one"),
                  commit ? std::vector<std::string>{"new"} : std::vector<std::string>{});
    }
#endif
}

TEST_P(SafeWrites, AFileSizeLimitReadsDiskFullAndLeavesNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: RLIMIT_FSIZE";
#else
    writeFile(dir / "out", {3});
    const int status = runWithDeadline([&] {
        core::hardenProcess();
        limitFileSize(50000);
        return ioCodeOf([&] {
            core::OutputFile out(dir / "out", GetParam());
            out.write(data);
            out.commit();
        });
    });
    EXPECT_EQ(status, core::io::kDiskFull);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(dir / "out"), Bytes{3});
#endif
}

// A write that takes nothing and reports no error is a full disk, not a question asked again for
// ever, whether the bytes go in one buffer or in pieces.
TEST_P(SafeWrites, AWriteThatTakesNothingIsDiskFull)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: a seccomp filter in a forked child";
#else
    writeFile(dir / "out", {3});
    for (const bool inPieces : {false, true}) {
        SCOPED_TRACE(inPieces ? "in pieces" : "one buffer");
        const int status = runWithDeadline([&] {
            if (!writesTakeNothing()) {
                return 249;
            }
            return ioCodeOf([&] {
                core::OutputFile out(dir / "out", GetParam());
                if (inPieces) {
                    out.write(std::vector<std::span<std::uint8_t>>{
                        {data.data(), 10}, {data.data() + 10, data.size() - 10}});
                } else {
                    out.write(data);
                }
                out.commit();
            });
        });
        if (status == 249) {
            GTEST_SKIP() << "no seccomp filter here";
        }
        EXPECT_EQ(status, core::io::kDiskFull);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
        EXPECT_EQ(readFile(dir / "out"), Bytes{3});
    }
#endif
}

TEST_P(SafeWrites, TheKeyMakerNeverReplacesAndLeavesNothingOnFailure)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: RLIMIT_FSIZE in a forked child";
#else
    const int status = runWithDeadline([&] {
        core::hardenProcess();
        limitFileSize(1000);
        return ioCodeOf([&] {
            core::NewFile file(dir / "key", GetParam());
            file.write(data);
            file.publish();
        });
    });
    EXPECT_EQ(status, core::io::kDiskFull);
    EXPECT_TRUE(dir.entries().empty());

    {
        core::NewFile file(dir / "key", GetParam());
        file.write(data);
        EXPECT_EQ(dir.entries().size(), unnamed() ? 0U : 1U);
        file.publish();
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"key"});
    EXPECT_EQ(modeOf(dir / "key"), 0600U);
#endif
}

// Outputs get their names only while free, or in place of the one file agreed to: never in place
// of a file that took the name while the bytes were written (another job's, another output of
// the same batch, a name that differs only in case on such a file system).
TEST_P(SafeWrites, ANameIsGivenOnlyWhileFreeOrInPlaceOfTheFileAgreedTo)
{
    enum class Before { Nothing, Old };          // what has the name when the output is opened
    enum class Meanwhile { Nothing, Gone, New }; // what happens to the name before the commit
    struct Case {
        const char* name;
        Before before;
        bool planned; // the rule narrows replacing to the file seen when planned
        Meanwhile meanwhile;
        const char* outcome; // "written", "refused at open", "refused at commit"
    };
    const Case cases[] = {
        {"a free name stays free", Before::Nothing, false, Meanwhile::Nothing, "written"},
        {"a file made meanwhile is kept", Before::Nothing, false, Meanwhile::New,
         "refused at commit"},
        {"the file there is replaced", Before::Old, false, Meanwhile::Nothing, "written"},
        {"a file put in its place is kept", Before::Old, false, Meanwhile::New,
         "refused at commit"},
        {"a name freed meanwhile is claimed", Before::Old, false, Meanwhile::Gone, "written"},
        {"planned free, taken by then", Before::Old, true, Meanwhile::Nothing, "refused at open"},
        {"planned free, made meanwhile", Before::Nothing, true, Meanwhile::New,
         "refused at commit"},
        {"the planned file is replaced", Before::Old, true, Meanwhile::Nothing, "written"},
        {"the planned file swapped meanwhile", Before::Old, true, Meanwhile::New,
         "refused at commit"},
    };
    const fs::path out = dir / "out";
    // NTFS, and Linux through the birth time, give a file made in place of another an identity of
    // its own; wine maps the file id to the Unix inode, which the new file may take over at once,
    // and there a swap cannot be seen.
    const bool swapsSeen = !test::underWine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!swapsSeen && c.before == Before::Old && c.meanwhile == Meanwhile::New) {
            continue;
        }
        fs::remove_all(out);
        writeFile(dir / "old", {1});
        if (c.before == Before::Old) {
            fs::copy_file(dir / "old", out);
        }
        core::ReplaceRule rule;
        if (c.planned) {
            rule.onlyPlanned = true;
            // Planned while the old file had the name; for "taken by then" it came after.
            rule.planned = std::string(c.name) == "planned free, taken by then"
                               ? std::nullopt
                               : core::replacedFileId(out);
        }
        std::string outcome = "written";
        try {
            core::OutputFile file(out, GetParam(), rule);
            file.write(data);
            if (c.meanwhile != Meanwhile::Nothing) {
                fs::remove(out);
            }
            if (c.meanwhile == Meanwhile::New) {
                writeFile(out, {7});
            }
            try {
                file.commit();
            } catch (const core::ERefused& refused) {
                EXPECT_EQ(refused.code(), core::ErrorCode::DestinationTaken);
                outcome = "refused at commit";
            }
        } catch (const core::ERefused& refused) {
            EXPECT_EQ(refused.code(), core::ErrorCode::DestinationTaken);
            outcome = "refused at open";
        }
        EXPECT_EQ(outcome, c.outcome);
        const Bytes expected = outcome == "written"            ? data
                               : c.meanwhile == Meanwhile::New ? Bytes{7}
                                                               : Bytes{1};
        EXPECT_EQ(readFile(out), expected);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"old", "out"})); // nothing stray
    }
}

// A name planned as free that a link took meanwhile, even one that leads nowhere, is kept: the
// link is not followed to make its target.
TEST_P(SafeWrites, ALinkMadeAtANamePlannedFreeIsKept)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: symbolic links any user can make";
#else
    fs::create_symlink("nowhere", dir / "out");
    try {
        core::OutputFile file(dir / "out", GetParam(), {true, std::nullopt});
        file.write(data);
        file.commit();
        ADD_FAILURE() << "the link was followed";
    } catch (const core::ERefused& refused) {
        EXPECT_EQ(refused.code(), core::ErrorCode::DestinationTaken);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "out"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
#endif
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SafeWrites,
                         ::testing::Values(TemporaryKind::Unnamed, TemporaryKind::Named),
                         [](const auto& param) {
                             return param.param == TemporaryKind::Unnamed ? std::string("Unnamed")
                                                                          : std::string("Named");
                         });

TEST(ProcessHygiene, NoCoreDumpsAndFileSizeLimitsFailWritesInsteadOfKilling)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: RLIMIT_CORE, PR_GET_DUMPABLE and SIGXFSZ (Windows twin: the "
                    "error mode)";
#else
    const int status = runInChild(
        [] {
            core::hardenProcess();
            rlimit core{};
            struct sigaction xfsz {};
            int faults = 0;
            faults |=
                ::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 && core.rlim_max == 0
                    ? 0
                    : 1;
            faults |= ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 2;
            faults |=
                ::sigaction(SIGXFSZ, nullptr, &xfsz) == 0 && xfsz.sa_handler == SIG_IGN ? 0 : 4;
            return faults;
        },
        false);
    EXPECT_EQ(status, 0);
#endif
}

TEST(ProcessHygiene, AHardenedUnprivilegedProcessStillPublishesUnnamedFiles)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: /proc/self/fd links as an unprivileged user";
#else
    // Not dumpable, /proc/self belongs to root; the link through /proc/self/fd must still work
    // for the process itself.
    const TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const int status = runWithDeadline(
        [&] {
            core::hardenProcess();
            return ioCodeOf([&] {
                core::OutputFile out(dir / "out");
                out.write(Bytes{1, 2});
                out.commit();
                core::NewFile key(dir / "key");
                key.write(Bytes{3});
                key.publish();
            });
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "out"}));
#endif
}

#ifndef _WIN32
// A password file as a test gives it: its name, and what writes into it while it is read.
struct Feed {
    fs::path name;
    std::function<void()> writer;
};

// What readPasswordFile gives in a child with a deadline: 0 when it reads `expected`, 1 when it
// reads other bytes, the I/O error's code, or 77 for the too-long refusal. `source` runs in the
// child, so a pipe it makes has no writer left in the test's own process.
int passwordOutcome(const std::function<Feed()>& source, const Bytes& expected, std::size_t limit)
{
    return runWithDeadline([&] {
        const Feed feed = source();
        std::thread writer;
        if (feed.writer) {
            writer = std::thread(feed.writer);
        }
        int outcome = 0;
        try {
            const core::SecretBytes bytes = core::readPasswordFile(feed.name, limit);
            outcome = std::equal(bytes.bytes().begin(), bytes.bytes().end(), expected.begin(),
                                 expected.end())
                          ? 0
                          : 1;
        } catch (const core::ERefused& refusal) {
            outcome = refusal.code() == core::ErrorCode::PasswordFileTooLong ? 77 : 78;
        } catch (const core::EInOutError& error) {
            outcome = error.ErrorCode();
        }
        if (writer.joinable()) {
            writer.join();
        }
        return outcome;
    });
}

// Writes `bytes` into a pipe's write end and closes it, so the reader then sees the end.
void pour(int fd, const Bytes& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}
#endif

TEST(PasswordFile, IsReadToItsEndWhateverItsKind)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX by nature: FIFOs, /dev/fd and fork (Windows twin: files and a named "
                    "pipe in files_win32_test.cpp)";
#else
    const TempDir dir;
    const Bytes word{'p', 0xC3, 0xA4, 's', 's', ' ', 'w', '\n'}; // "päss w" and a newline, kept
    const Bytes large = randomBytes(300000, 41);                 // more than a pipe holds at once
    writeFile(dir / "regular", word);
    writeFile(dir / "empty", {});
    writeFile(dir / "limit", Bytes(1000, 'x'));
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto file = [](fs::path name) { return [name] { return Feed{name, {}}; }; };
    const std::function<Feed()> anonymousPipe = [&] {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            ::_exit(79);
        }
        const int writeEnd = ends[1];
        return Feed{"/dev/fd/" + std::to_string(ends[0]), [&, writeEnd] { pour(writeEnd, large); }};
    };
    const std::function<Feed()> namedPipe = [&] {
        return Feed{dir / "fifo",
                    [&] { pour(::open((dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC), word); }};
    };

    const struct {
        const char* what;
        std::function<Feed()> source;
        Bytes expected;
        std::size_t limit;
        int outcome;
    } table[] = {
        {"regular file, byte for byte", file(dir / "regular"), word, core::kMostPasswordBytes, 0},
        {"empty file", file(dir / "empty"), {}, core::kMostPasswordBytes, 0},
        {"anonymous pipe, as <(...) and /dev/stdin give", anonymousPipe, large,
         core::kMostPasswordBytes, 0},
        {"named pipe, waiting for its writer", namedPipe, word, core::kMostPasswordBytes, 0},
        {"exactly the limit", file(dir / "limit"), Bytes(1000, 'x'), 1000, 0},
        {"one byte over the limit", file(dir / "limit"), {}, 999, 77},
        {"endless device", file("/dev/zero"), {}, 4096, 77},
        {"folder", file(dir / "folder"), {}, core::kMostPasswordBytes, core::io::kAccessDenied},
        {"missing file",
         file(dir / "missing"),
         {},
         core::kMostPasswordBytes,
         core::io::kFileNotFound},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(passwordOutcome(c.source, c.expected, c.limit), c.outcome);
    }
#endif
}

// The one rule of every tool: a final LF or CR LF is not part of the password, nor is a leading
// byte order mark, anything else is; the text must be UTF-8, or UTF-16 after its byte order mark,
// and the size limit is the reader's.
TEST(PasswordFile, EveryToolTakesThePasswordByOneRule)
{
    const TempDir dir;
    const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
    const struct {
        const char* what;
        Bytes content;
        std::u16string password;
        const char* refusal;
    } table[] = {
        {"a final LF", bytes("pw\n"), u"pw", nullptr},
        {"a final CR LF", bytes("pw\r\n"), u"pw", nullptr},
        {"only the last of two line breaks", bytes("pw\n\n"), u"pw\n", nullptr},
        {"a final CR alone stays", bytes("pw\r"), u"pw\r", nullptr},
        {"a line break alone", bytes("\n"), u"", nullptr},
        {"nothing", {}, u"", nullptr},
        {"spaces stay", bytes(" p w \n"), u" p w ", nullptr},
        {"UTF-8, a character outside the BMP included", bytes("p\u00E4ss \U0001F511"),
         u"p\u00E4ss \U0001F511", nullptr},
        {"not UTF-8",
         {0xC3, 0x28, '\n'},
         u"",
         core::errorText(core::ErrorCode::PasswordFileNotText)},
        // As editors on Windows save text: the byte order mark says how, and is never typed.
        {"UTF-8 after its byte order mark", bytes("\xEF\xBB\xBFp\u00E4ss\r\n"), u"p\u00E4ss",
         nullptr},
        {"only the first UTF-8 byte order mark goes", bytes("\xEF\xBB\xBF\xEF\xBB\xBFpw"),
         u"\uFEFFpw", nullptr},
        {"a UTF-8 byte order mark elsewhere stays", bytes("p\xEF\xBB\xBFw"), u"p\uFEFFw", nullptr},
        {"UTF-16 LE (Notepad's Unicode) with CR LF",
         {0xFF, 0xFE, 'p', 0, 0xE4, 0, 0x3D, 0xD8, 0x11, 0xDD, '\r', 0, '\n', 0},
         u"p\u00E4\U0001F511",
         nullptr},
        {"UTF-16 BE with LF",
         {0xFE, 0xFF, 0, 'p', 0, 0xE4, 0xD8, 0x3D, 0xDD, 0x11, 0, '\n'},
         u"p\u00E4\U0001F511",
         nullptr},
        {"UTF-16 LE keeps all but one line break",
         {0xFF, 0xFE, 'p', 0, '\n', 0, '\n', 0},
         u"p\n",
         nullptr},
        {"UTF-16 of an odd length",
         {0xFF, 0xFE, 'p', 0, 'w'},
         u"",
         core::errorText(core::ErrorCode::PasswordFileNotText)},
        {"UTF-16 with a surrogate alone",
         {0xFF, 0xFE, 0x3D, 0xD8, 'p', 0},
         u"",
         core::errorText(core::ErrorCode::PasswordFileNotText)},
        {"UTF-16 ending in a high surrogate",
         {0xFE, 0xFF, 0, 'p', 0xD8, 0x3D},
         u"",
         core::errorText(core::ErrorCode::PasswordFileNotText)},
        {"UTF-16 with a low surrogate first",
         {0xFF, 0xFE, 0x11, 0xDD},
         u"",
         core::errorText(core::ErrorCode::PasswordFileNotText)},
        {"one byte over the limit", Bytes(core::kMostPasswordBytes + 1, 'x'), u"",
         core::errorText(core::ErrorCode::PasswordFileTooLong)},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "pw", c.content);
        if (c.refusal == nullptr) {
            EXPECT_EQ(core::readPassword(dir / "pw"), c.password);
        } else {
            try {
                core::readPassword(dir / "pw");
                ADD_FAILURE() << "not refused";
            } catch (const core::ERefused& refusal) {
                EXPECT_STREQ(refusal.what(), c.refusal);
            }
        }
    }
}

// Ctrl-C while a named pipe has no writer yet, or a pipe's writer sends nothing: the wait ends
// with ECancelled instead of going on for ever or becoming "I/O error 4".
TEST(PasswordFile, AStopSignalEndsTheWaitForAWriter)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals; a console's Ctrl-C interrupts no read on Windows";
#else
    const TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const bool writerPresent : {false, true}) {
        SCOPED_TRACE(writerPresent ? "a writer that sends nothing" : "no writer");
        const int outcome = runWithDeadline([&] {
            static std::atomic<bool> stop{false};
            struct sigaction action {};
            action.sa_handler = [](int) { stop.store(true); };
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGUSR1, &action, nullptr); // no SA_RESTART, as qandor-cli's handler
            int silentWriter = -1;
            if (writerPresent) {
                // Read and write: opens at once, and the reader then waits for data.
                silentWriter = ::open((dir / "fifo").c_str(), O_RDWR | O_CLOEXEC);
            }
            // Signalled until the reader gives up: a signal before the wait began is not lost.
            std::atomic<bool> done{false};
            const pthread_t reader = ::pthread_self();
            std::thread signaller([&] {
                while (!done.load()) {
                    ::pthread_kill(reader, SIGUSR1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            int result = 1;
            try {
                core::readPassword(dir / "fifo", &stop);
            } catch (const core::ECancelled&) {
                result = 0;
            } catch (const std::exception&) {
                result = 2;
            }
            done = true;
            signaller.join();
            if (silentWriter >= 0) {
                ::close(silentWriter);
            }
            return result;
        });
        EXPECT_EQ(outcome, 0);
    }
#endif
}

} // namespace
} // namespace qandor::test
