// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's Windows twins: what the POSIX tests show with fork, setuid, FIFOs and /dev,
// shown with Windows' own means (sharing modes, devices, attributes, access lists, wide names).
#include "core/cipher/stream.h"
#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/files/newfile.h"
#include "core/keys/keygen.h"
#include "core/secrets/process.h"
#include "key_and_source.h"
#include "support/test_support.h"

#include <windows.h>
// aclapi.h takes its types from windows.h.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <thread>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

// A handle the test holds, as another program would.
class Held final {
public:
    // OPEN_EXISTING means the file must already be there. The sharing value decides what others
    // may still do: 0 makes every other open fail, even one from this same process.
    Held(const fs::path& name, DWORD access, DWORD sharing)
        : m_handle(::CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that. After a failure the handle stays INVALID_HANDLE_VALUE, which
        // release() skips.
        EXPECT_NE(m_handle, INVALID_HANDLE_VALUE) << "cannot hold " << name;
    }
    ~Held() { release(); }
    // A copy would own the same handle and close it a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void release()
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
            // Marks the handle as given up, so release() may be called early and the destructor
            // then does nothing.
            m_handle = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE m_handle;
};

// For a name that does not exist the result is INVALID_FILE_ATTRIBUTES, which has every bit set. A
// check that a bit is present would then pass, so callers also need some other proof that the file
// exists.
DWORD attributesOf(const fs::path& name)
{
    return ::GetFileAttributesW(name.c_str());
}

// An explicit access list: the user alone, as a program that locks a file down would leave it.
void makeOwnerOnly(const fs::path& name)
{
    HANDLE token = nullptr;
    // A failed ASSERT here leaves only this helper, not the calling test, so the caller checks the
    // resulting access list itself.
    ASSERT_NE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token), 0);
    // The first query has no buffer and is expected to fail. It is made only for the size, which
    // varies because the user's SID is stored behind the TOKEN_USER structure.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> user(size);
    ASSERT_NE(::GetTokenInformation(token, TokenUser, user.data(), size, &size), 0);
    ::CloseHandle(token);
    // The SID lies inside the user buffer, so that vector must live until the access list has been
    // built.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    // ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so this is slightly more
    // than needed. A 28-byte SID gives 8 + 12 + 28 = 48 bytes where 44 would do.
    std::vector<std::uint8_t> buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                     ::GetLengthSid(sid));
    const auto acl = reinterpret_cast<PACL>(buffer.data());
    ASSERT_NE(::InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION), 0);
    ASSERT_NE(::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid), 0);
    // SetNamedSecurityInfoW takes a pointer to non-const characters, hence the copy.
    std::wstring path = name.native();
    // The PROTECTED flag cuts off inheritance. Without it the folder's inheritable entries would
    // be added back and the user would not be alone on the list. The call returns its error code
    // directly instead of through GetLastError.
    ASSERT_EQ(
        ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, acl, nullptr),
        static_cast<DWORD>(ERROR_SUCCESS));
}

class WindowsFiles : public KeyAndSource {
protected:
    WindowsFiles() : KeyAndSource(61, 200000, 62) {}

    // Gives the refusal's text, or "not refused" if the command succeeds. Any other exception
    // passes through and fails the test, so an I/O error cannot be mistaken for a refusal.
    std::string refusalOf(const fs::path& destination) const
    {
        try {
            core::mode0_e(request(dir / "source", destination));
        } catch (const core::ERefused& refusal) {
            return refusal.what();
        }
        return "not refused";
    }
};

TEST_F(WindowsFiles, ADestinationOpenElsewhereIsRefusedWithTheOldFileWhole)
{
    writeFile(dir / "out", {5, 5});
    {
        // Open without sharing before the command starts: refused before anything is written.
        const Held other(dir / "out", GENERIC_READ, 0);
        EXPECT_EQ(refusalOf(dir / "out"), "The destination is open in another program");
    }
    // Read only after the block has closed the handle: opened with no sharing, it would keep the
    // test itself out too.
    EXPECT_EQ(readFile(dir / "out"), (Bytes{5, 5}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "out", "source"}));

    // Opened while the bytes are written, even sharing everything: a file open anywhere cannot
    // be replaced, and the commit says why.
    {
        // The destination is still free here, so the constructor and the write succeed and only
        // commit() can meet the handle opened below.
        core::OutputFile out(dir / "out");
        out.write(plain);
        const Held other(dir / "out", GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        try {
            out.commit();
            ADD_FAILURE() << "replaced a file open elsewhere";
        } catch (const core::ERefused& refusal) {
            EXPECT_STREQ(refusal.what(), "The destination is open in another program");
        }
    }
    EXPECT_EQ(readFile(dir / "out"), (Bytes{5, 5}));
    // Checked after the OutputFile is destroyed, when its temporary file must be gone as well.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "out", "source"}));

    // Once the other program lets go, the same command goes through.
    core::mode0_e(request(dir / "source", dir / "out"));
    EXPECT_EQ(readFile(dir / "out"),
              referenceEncrypt(keyringOf(key, Direction::Encrypt), u"", plain));
}

TEST_F(WindowsFiles, ASourceOpenElsewhereWithoutSharingReadsIoError32)
{
    const Held other(dir / "source", GENERIC_READ | GENERIC_WRITE, 0);
    // ERROR_SHARING_VIOLATION has no text of its own in the table.
    try {
        core::mode0_e(request(dir / "source", dir / "out"));
        ADD_FAILURE() << "no error";
    } catch (const core::EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), ERROR_SHARING_VIOLATION);
        EXPECT_STREQ(error.what(), "I/O error 32");
    }
    // A source that cannot be opened must not leave an empty or partial output behind.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(WindowsFiles, DevicesAreRefusedAsEveryKindOfFile)
{
    // Windows reads these names as devices in every folder; none may be written or published,
    // and none may be read as a key or a source.
    for (const char* device : {"NUL", "CON", "COM1", "AUX", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        // Joining a path that has its own root replaces the left side, so the last entry is the
        // device path itself, while the plain names stay inside the folder.
        const fs::path name = dir / device;
        EXPECT_EQ(ioCodeOf([&] { core::mode0_e(request(dir / "source", name)); }),
                  core::io::kAccessDenied)
            << "as destination";
        EXPECT_EQ(ioCodeOf([&] { core::makeKeyFile(name); }), core::io::kAccessDenied)
            << "as a new key file";
        // Never opened: the console would wait for a typist, a serial port raise its lines.
        core::Keyring k{};
        EXPECT_EQ(ioCodeOf([&] { core::loadKeyring(name, Direction::Encrypt, k); }),
                  core::io::kAccessDenied)
            << "as key";
        EXPECT_EQ(ioCodeOf([&] { core::mode0_e(request(name, dir / "out")); }),
                  core::io::kAccessDenied)
            << "as source";
        // Checked in each round, so a device name that turned into an ordinary file, or an output
        // left by the refused source, shows up under its own trace.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "source"}));
    }
}

TEST_F(WindowsFiles, ReadOnlyFoldersAndBadNamesAsDestination)
{
    writeFile(dir / "readonly", {9});
    fs::permissions(dir / "readonly", fs::perms::owner_read); // the read-only attribute
    fs::create_directory(dir / "folder");
    // Existing things that may not be replaced read as access denied, names that cannot be created
    // as an invalid filename. Joining with an empty path is what adds the final separator.
    const struct {
        const char* what;
        fs::path destination;
        int code;
    } table[] = {
        {"read-only attribute", dir / "readonly", core::io::kAccessDenied},
        {"a folder", dir / "folder", core::io::kAccessDenied},
        {"a folder named with a final separator", dir / "folder" / "", core::io::kAccessDenied},
        {"a character Windows forbids", dir / "a<b", core::io::kInvalidFilename},
        {"a missing folder", dir / "gone" / "out", core::io::kInvalidFilename},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ioCodeOf([&] { core::mode0_e(request(dir / "source", c.destination)); }), c.code);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "key", "readonly", "source"}));
    }
    EXPECT_EQ(readFile(dir / "readonly"), Bytes{9});
    // Windows refuses an ordinary delete of a read-only file, so the attribute is cleared before
    // the test ends.
    fs::permissions(dir / "readonly", fs::perms::owner_all);
}

TEST_F(WindowsFiles, WideNamesRoundTripAsKeySourceAndDestination)
{
    const Bytes otherKey = randomKeyFile(63);
    const auto E = keyringOf(otherKey, Direction::Encrypt);
    // The key emoji lies outside the 16-bit range and takes two UTF-16 units, so code that treats
    // one unit as one character would show here.
    for (const char* name : {"résumé", "Ωmega", "тайна", "🔑", "報告 v2.pdf"}) {
        SCOPED_TRACE(name);
        const std::string leaf(name);
        writeFile(dir / (leaf + ".key"), otherKey);
        writeFile(dir / leaf, plain);
        core::packet r;
        r.sf = dir / leaf;
        r.df = dir / ("E_" + leaf);
        r.pw = u"pässwörd Ω";
        core::loadKeyring(dir / (leaf + ".key"), Direction::Encrypt, r.key);
        core::mode0_e(r);
        EXPECT_EQ(readFile(dir / ("E_" + leaf)), referenceEncrypt(E, u"pässwörd Ω", plain));
        // The same packet is reused for the way back: the password stays, while the names and the
        // keyring, which is loaded for one direction, must both change.
        r.sf = dir / ("E_" + leaf);
        r.df = dir / ("D_E_" + leaf);
        core::loadKeyring(dir / (leaf + ".key"), Direction::Decrypt, r.key);
        core::mode0_d(r);
        EXPECT_EQ(readFile(dir / ("D_E_" + leaf)), plain);
        // Listed back under the very names given: nothing went through a code page.
        const auto names = dir.entries();
        for (const std::string& expected : {leaf, leaf + ".key", "E_" + leaf, "D_E_" + leaf}) {
            // Files from earlier rounds stay in the folder, so each name is looked up instead of
            // comparing the whole listing.
            EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
        }
    }
}

TEST_F(WindowsFiles, ReplacingKeepsTheAttributes)
{
    writeFile(dir / "hidden", {1});
    ASSERT_NE(::SetFileAttributesW((dir / "hidden").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              0);
    core::mode0_e(request(dir / "source", dir / "hidden"));
    core::mode0_e(request(dir / "source", dir / "new"));
    // The old file held one byte, so the length shows that it really was replaced before its
    // attributes are judged.
    EXPECT_EQ(readFile(dir / "hidden").size(), plain.size());
    EXPECT_EQ(attributesOf(dir / "hidden") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // A new file is an ordinary document, not hidden like the temporary file it was.
    EXPECT_EQ(attributesOf(dir / "new") & FILE_ATTRIBUTE_HIDDEN, 0U);
}

TEST_F(WindowsFiles, ReplacingKeepsTheAccessList)
{
    if (!accessListsKept(dir.path())) {
        GTEST_SKIP() << "this system keeps no access lists (wine derives them from Unix modes)";
    }
    writeFile(dir / "locked", {1});
    makeOwnerOnly(dir / "locked");
    // Proves the starting state, without which the later check would say nothing about replacing.
    // It also stops the test if the helper gave up halfway.
    ASSERT_TRUE(ownerOnly(dir / "locked"));
    core::mode0_e(request(dir / "source", dir / "locked"));
    core::mode0_e(request(dir / "source", dir / "new"));
    EXPECT_EQ(readFile(dir / "locked").size(), plain.size());
    // A file renamed within a volume carries its own access list along, so a bare rename of the
    // temporary file over this name would fail here.
    EXPECT_TRUE(ownerOnly(dir / "locked"));
    // A new file has the folder's access list.
    EXPECT_FALSE(ownerOnly(dir / "new"));
}

TEST_F(WindowsFiles, ThePartialFileIsHiddenAndNoOtherProgramCanOpenIt)
{
    // The abandoned round must come first: the committed one leaves "new" behind, which the
    // abandoned round's listing does not allow.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        {
            core::OutputFile out(dir / "new");
            out.write(plain);
            const fs::path temporary = out.temporaryName();
            // Being in the destination's own folder keeps the final rename on one volume.
            ASSERT_EQ(temporary.parent_path(), dir.path());
            EXPECT_TRUE(utf8(temporary.filename()).starts_with(".qandor-"));
            EXPECT_NE(attributesOf(temporary) & FILE_ATTRIBUTE_HIDDEN, 0U);
            // This open permits every kind of sharing, so a sharing violation can only come from
            // the handle the writer holds. It also proves that the file exists, which the
            // attribute check alone does not.
            const HANDLE peek =
                ::CreateFileW(temporary.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(peek, INVALID_HANDLE_VALUE);
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            if (commit) {
                out.commit();
            }
        }
        EXPECT_EQ(dir.entries(), commit ? (std::vector<std::string>{"key", "new", "source"})
                                        : (std::vector<std::string>{"key", "source"}));
    }
    EXPECT_EQ(readFile(dir / "new"), plain);
}

TEST_F(WindowsFiles, TheDestinationsFolderStaysPutWhileTheBytesAreWritten)
{
    // Where Linux lets the folder move and follows it, Windows keeps it from moving.
    fs::create_directory(dir / "a");
    {
        core::OutputFile out(dir / "a" / "out");
        out.write(plain);
        std::error_code ec;
        // The error_code overload reports the expected failure without throwing, so the commit
        // below still runs.
        fs::rename(dir / "a", dir / "b", ec);
        EXPECT_TRUE(ec) << "the folder moved";
        out.commit();
    }
    EXPECT_EQ(readFile(dir / "a" / "out"), plain);
    // The throwing overload is used here, so a handle still open in the folder would fail the
    // test.
    fs::rename(dir / "a", dir / "b"); // free again afterwards
}

TEST_F(WindowsFiles, ANewKeyFileIsItsOwnersAloneFromTheStart)
{
    if (!accessListsKept(dir.path())) {
        GTEST_SKIP() << "this system keeps no access lists (wine derives them from Unix modes)";
    }
    {
        core::NewFile file(dir / "my.key");
        // Checked before the first byte is written, so there is no moment when another user could
        // open the file and wait for the key.
        EXPECT_TRUE(ownerOnly(file.temporaryName()));
        file.write(key);
        file.publish();
    }
    EXPECT_TRUE(ownerOnly(dir / "my.key"));
    EXPECT_EQ(readFile(dir / "my.key"), key);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "my.key", "source"}));
}

TEST(WindowsPasswordFile, IsReadFromANamedPipeToItsEnd)
{
    const TempDir dir;
    // Holds a two-byte UTF-8 letter, a space and a final newline; the reader must hand back all of
    // them unchanged.
    const Bytes word{'p', 0xC3, 0xA4, 's', 's', ' ', 'w', '\n'};
    const std::wstring pipeName =
        L"\\\\.\\pipe\\qandor-test-" + std::to_wstring(::GetCurrentProcessId());
    // The pipe is created before the thread starts, so its name already exists when the reader
    // opens it.
    const HANDLE server =
        ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                           65536, 65536, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::thread writer([&] {
        // The reader may connect between the pipe's creation and this call. ConnectNamedPipe then
        // returns 0 with ERROR_PIPE_CONNECTED, which still counts as connected.
        if (::ConnectNamedPipe(server, nullptr) != 0 || ::GetLastError() == ERROR_PIPE_CONNECTED) {
            // Flushing after the write waits until the reader has taken every byte. Closing the
            // handle sooner could discard unread data; closing it afterwards is what gives the
            // reader its end of file.
            DWORD n = 0;
            ::WriteFile(server, word.data(), static_cast<DWORD>(word.size()), &n, nullptr);
            ::FlushFileBuffers(server);
        }
        ::CloseHandle(server);
    });
    const core::SecretBytes read = core::readPasswordFile(fs::path(pipeName));
    // The thread uses the server handle and the word by reference, so it must finish before they
    // go out of scope.
    writer.join();
    EXPECT_EQ(Bytes(read.bytes().begin(), read.bytes().end()), word);

    fs::create_directory(dir / "folder");
    EXPECT_EQ(ioCodeOf([&] { core::readPasswordFile(dir / "folder"); }), core::io::kAccessDenied);
    EXPECT_EQ(ioCodeOf([&] { core::readPasswordFile(dir / "missing"); }), core::io::kFileNotFound);
}

TEST(WindowsErrors, TheSystemsNumbersGoThroughTheTable)
{
    // Two different system numbers both read as "Disk full", while numbers without a text of their
    // own show the bare number, such as 6 for ERROR_INVALID_HANDLE.
    const std::pair<DWORD, const char*> table[] = {
        {ERROR_FILE_NOT_FOUND, "File not found"},
        {ERROR_PATH_NOT_FOUND, "Invalid filename"},
        {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
        {ERROR_ACCESS_DENIED, "File access denied"},
        {ERROR_HANDLE_EOF, "Read beyond end of file"},
        {ERROR_DISK_FULL, "Disk full"},
        {ERROR_HANDLE_DISK_FULL, "Disk full"},
        {ERROR_INVALID_HANDLE, "I/O error 6"},
        {ERROR_SHARING_VIOLATION, "I/O error 32"},
    };
    for (const auto& [number, text] : table) {
        EXPECT_STREQ(core::ioErrorFromErrno(static_cast<int>(number), "x").what(), text) << number;
    }
}

TEST(WindowsProcess, HardeningTurnsOffTheSystemsErrorBoxes)
{
    // The error mode belongs to the whole process, so it stays changed for whatever runs after
    // this test.
    core::hardenProcess();
    const UINT wanted = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
    // Only the three wanted bits are compared, so other bits in the mode do not matter.
    EXPECT_EQ(::GetErrorMode() & wanted, wanted);
}

} // namespace
} // namespace qandor::test
