// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers shared by the suites.
#include "support/test_support.h"

#include "core/errors/errors.h"
#include "core/text/text.h"

#ifdef _WIN32
#include <windows.h>
// aclapi.h takes its types from windows.h.
#include <aclapi.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>

namespace qandor::test {

namespace fs = std::filesystem;

// Both branches create the folder themselves instead of only choosing a name, so two test
// processes running at once cannot end up sharing one.
TempDir::TempDir()
{
#ifdef _WIN32
    // A fresh name the way mkdtemp makes one; create_directory fails on a name in use.
    std::random_device seed;
    std::mt19937_64 draw(seed());
    // The loop ends as soon as m_path is set. A candidate that already exists makes
    // create_directory return false and another number is drawn; attempts count from 0, so 101
    // names are tried before the throw.
    for (int attempt = 0; m_path.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("qandor-test-" + std::to_string(draw() % 1000000000));
        if (fs::create_directory(candidate)) {
            m_path = candidate;
        } else if (attempt == 100) {
            throw std::runtime_error("cannot create a temporary folder");
        }
    }
#else
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "qandor-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
#endif
}

TempDir::~TempDir()
{
    // This error code is passed along but never read: a folder that cannot be removed stays behind
    // without failing the test.
    std::error_code ec;
    // Restore access first: some tests lock folders away from themselves.
    for (const auto& entry : fs::recursive_directory_iterator(
             m_path, fs::directory_options::skip_permission_denied, ec)) {
        // The iterator steps into a folder only after this body has run for it, so access added
        // here is in time for the walk to enter a folder that a test had locked.
        if (entry.is_directory(ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // The walk yields only what lies below m_path, not m_path itself, so the root gets its access
    // back separately before remove_all has to empty it.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

fs::path TempDir::operator/(std::string_view name) const
{
    return m_path / fromUtf8(name);
}

// Lists one level only, folders included. Directory order is unspecified, so the names are sorted
// to let tests compare against a fixed list.
std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path)) {
        names.push_back(utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const fs::path& name, const Bytes& bytes)
{
    // Binary mode keeps Windows from turning a 0x0A byte into two, which would spoil cipher data;
    // earlier content of the file is replaced.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + name.string());
    }
}

Bytes readFile(const fs::path& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + name.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing file and an empty one both give an empty string; use readFile where a missing file
// must be an error, as it throws.
std::string textOf(const fs::path& name)
{
    if (!fs::exists(name)) {
        return {};
    }
    const Bytes bytes = readFile(name);
    return {bytes.begin(), bytes.end()};
}

// An empty span counts as all zero.
bool allZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Lists files at every depth as sorted relative names with forward slashes. Folders are left out,
// so an empty one leaves no trace in the result, and a folder that does not exist gives an empty
// list.
std::vector<std::string> tree(const fs::path& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder)) {
        return names;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            names.push_back(slashed(entry.path().lexically_relative(folder)));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string slashed(const fs::path& relative)
{
    std::string text = utf8(relative);
    // Only on Windows is a backslash a separator; on Linux it is an ordinary character of a name
    // and has to survive.
    if (kWindows) {
        std::replace(text.begin(), text.end(), '\\', '/');
    }
    return text;
}

fs::path below(const fs::path& folder, const std::string& relative)
{
    fs::path name = folder / fromUtf8(relative);
    return name.make_preferred();
}

// Puts the prefix before the last component: for "a/b.txt" and "x-" the slash is at 1, the
// insertion at 2, and the result is "a/x-b.txt". Without a slash the prefix goes to the front.
std::string withPrefix(const std::string& prefix, std::string relative)
{
    const std::size_t slash = relative.rfind('/');
    return relative.insert(slash == std::string::npos ? 0 : slash + 1, prefix);
}

// The standard fixes the output of mt19937_64, so a seed gives the same bytes on every platform;
// each byte is the low 8 bits of one draw.
Bytes randomBytes(std::size_t n, std::uint64_t seed)
{
    std::mt19937_64 generator(seed);
    Bytes bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

Bytes fromHex(std::string_view hex)
{
    Bytes bytes;
    // Comparing i + 1 avoids subtracting from a size that may be 0. A last unpaired digit is
    // ignored: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

namespace {

// Builds a key file from encryption rows, adding the inverse rows.
Bytes withInverse(const Bytes& encryptionRows)
{
    Bytes file(core::kKeyFileSize);
    std::copy(encryptionRows.begin(), encryptionRows.end(), file.begin());
    for (std::size_t r = 0; r < 256; ++r) {
        for (std::size_t v = 0; v < 256; ++v) {
            // If row 2 maps 5 to 9, cell 2 * 256 + 9 of the second half becomes 5. This needs
            // every encryption row to be a permutation of 0 to 255; with a repeated value one
            // inverse cell would be overwritten and another would stay 0.
            file[core::kKeyringSize + r * 256 + encryptionRows[r * 256 + v]] =
                static_cast<std::uint8_t>(v);
        }
    }
    return file;
}

} // namespace

// Each row starts as 0 to 255 and is then shuffled, so it stays a permutation, as withInverse
// needs. One generator serves all rows. How std::shuffle uses it is left to the library, so the
// same seed may give another key file with another standard library; don't store expected
// ciphertext for it.
Bytes randomKeyFile(std::uint64_t seed)
{
    std::mt19937_64 generator(seed);
    Bytes rows(core::kKeyringSize);
    for (std::size_t r = 0; r < 256; ++r) {
        const auto first = rows.begin() + static_cast<std::ptrdiff_t>(r * 256);
        std::iota(first, first + 256, std::uint8_t{0});
        std::shuffle(first, first + 256, generator);
    }
    return withInverse(rows);
}

// Every row maps a value to itself, so with this key referenceEncrypt reduces to plain byte XOR
// password mix, with no influence from the previous byte.
Bytes identityKeyFile()
{
    Bytes rows(core::kKeyringSize);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint8_t>(i % 256);
    }
    return withInverse(rows);
}

// Row r maps v to (r + v) % 256: row 3 turns 254 into 1. Unlike the identity key, the result
// depends on the row, so an error in the chaining shows.
Bytes latinSquareKeyFile()
{
    Bytes rows(core::kKeyringSize);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint8_t>((i / 256 + i % 256) % 256);
    }
    return withInverse(rows);
}

core::Keyring keyringOf(const Bytes& keyFile, core::Direction direction)
{
    core::Keyring keyring{};
    // The encryption rows fill the first kKeyringSize bytes of a key file and the inverse rows
    // follow, as withInverse lays them out.
    const std::size_t start = direction == core::Direction::Encrypt ? 0 : core::kKeyringSize;
    std::copy_n(keyFile.begin() + static_cast<std::ptrdiff_t>(start), core::kKeyringSize,
                keyring.begin());
    return keyring;
}

namespace {

// The password byte mixed in at stream position p. With "abc" the positions 0 to 5 give 0, 'a',
// 'b', 0, 'a', 'b'. The length is cut to 8 bits, so the zero check guards the modulo for a
// password of 256 units as well as for an empty one. Only the low byte of a UTF-16 unit is used.
std::uint8_t referenceMix(std::u16string_view pw, std::uint64_t p)
{
    const std::uint8_t length = static_cast<std::uint8_t>(pw.size());
    if (length == 0 || p % length == 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(pw[p % length - 1]);
}

} // namespace

// The previous cipher byte picks the row, the plain byte the column, and the password mix is XORed
// on top. With previous 2, plain 5, E[517] = 9 and mix 0x61 the output is 0x68. The stream carries
// position and previous byte onward, so a text encrypted in pieces through one stream equals the
// same text encrypted at once.
Bytes referenceEncrypt(const core::Keyring& E, std::u16string_view pw,
                       std::span<const std::uint8_t> plain, ReferenceStream& stream)
{
    Bytes out(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i, ++stream.position) {
        stream.previous = static_cast<std::uint8_t>(E[stream.previous * 256U + plain[i]] ^
                                                    referenceMix(pw, stream.position));
        out[i] = stream.previous;
    }
    return out;
}

Bytes referenceDecrypt(const core::Keyring& D, std::u16string_view pw,
                       std::span<const std::uint8_t> cipher, ReferenceStream& stream)
{
    Bytes out(cipher.size());
    for (std::size_t i = 0; i < cipher.size(); ++i, ++stream.position) {
        // The steps of referenceEncrypt in reverse: the mix comes off first, then the inverse row
        // is read. Continuing its example, 0x68 ^ 0x61 = 9 and D[2 * 256 + 9] = 5.
        out[i] = D[stream.previous * 256U + (cipher[i] ^ referenceMix(pw, stream.position))];
        // The chain runs over cipher bytes, so the input byte is kept here, not the decrypted one.
        stream.previous = cipher[i];
    }
    return out;
}

// Starts from a fresh stream, so calls do not affect each other; use the overload with a stream
// for data in pieces.
Bytes referenceEncrypt(const core::Keyring& E, std::u16string_view pw, const Bytes& plain)
{
    ReferenceStream stream;
    return referenceEncrypt(E, pw, plain, stream);
}

Bytes referenceDecrypt(const core::Keyring& D, std::u16string_view pw, const Bytes& cipher)
{
    ReferenceStream stream;
    return referenceDecrypt(D, pw, cipher, stream);
}

// Each case is one line of four fields separated by blanks: password as hex of its UTF-8, its unit
// count, plain text and cipher text in hex.
std::vector<KnownAnswer> knownAnswers()
{
    std::ifstream in(fs::path(QANDOR_TEST_DATA) / "cipher_cases.txt");
    std::vector<KnownAnswer> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string pw, plain, cipher;
        KnownAnswer c;
        fields >> pw >> c.units >> plain >> cipher;
        // Extraction with >> skips blanks and cannot yield an empty field, so the file writes "-"
        // for no bytes.
        const auto hexOf = [](const std::string& s) { return s == "-" ? Bytes{} : fromHex(s); };
        const Bytes pwBytes = hexOf(pw);
        c.passwordUtf8.assign(pwBytes.begin(), pwBytes.end());
        c.password = core::utf8ToUtf16(c.passwordUtf8).value();
        c.plain = hexOf(plain);
        c.cipher = hexOf(cipher);
        cases.push_back(std::move(c));
    }
    return cases;
}

// Sends the input through the program's own file routines and returns what they wrote, for
// comparison with the reference functions. The file names are fixed, so a second call in the same
// folder overwrites the source of the first.
Bytes runOnFiles(const fs::path& folder, core::Direction direction, const Bytes& keyFile,
                 std::u16string_view pw, const Bytes& input, const core::CipherOptions& options)
{
    core::packet request;
    request.sf = folder / "source";
    request.df = folder / "destination";
    request.pw = pw;
    request.key = keyringOf(keyFile, direction);
    writeFile(request.sf, input);
    if (direction == core::Direction::Encrypt) {
        core::mode0_e(request, options);
    } else {
        core::mode0_d(request, options);
    }
    return readFile(request.df);
}

std::string utf8(const fs::path& name)
{
#ifdef _WIN32
    const std::u8string text = name.u8string();
    return {text.begin(), text.end()};
#else
    return name.native();
#endif
}

fs::path fromUtf8(std::string_view text)
{
#ifdef _WIN32
    // A u8string tells path that the text is UTF-8; plain char text would be read in the system's
    // code page on Windows.
    return {std::u8string(text.begin(), text.end())};
#else
    return {std::string(text)}; // bytes, as Linux names are: invalid UTF-8 stays as it is
#endif
}

#ifndef _WIN32
// Returns the body's exit status, of which only the low 8 bits survive. 250 means the privileges
// could not be dropped, 252 that the body threw, 253 that a signal ended the child, so a body
// should not return these itself. Changes the body makes to memory are lost with the child.
int runInChild(const std::function<int()>& body, bool dropPrivileges)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (dropPrivileges && ::geteuid() == 0) {
            // The order matters: after setuid the process no longer has the right to change its
            // groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(250);
            }
        }
        int status = 251;
        try {
            status = body();
        } catch (...) {
            status = 252;
        }
        ::_exit(status);
    }
    int status = 0;
    // A signal can interrupt the wait, which then has to be started again.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 253;
}
#endif

std::size_t openHandles()
{
#ifdef _WIN32
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) == 0) {
        throw std::runtime_error("GetProcessHandleCount");
    }
    return count;
#else
    // The iterator's own descriptor on the folder is in the count too. It is there at every call,
    // so compare two counts instead of relying on one.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
#endif
}

// On Linux the mode must be exactly 0600, with no setuid, setgid or sticky bit. On Windows the
// access list must hold a single entry, which allows the current user, and must be protected
// against inheriting from the folder.
bool ownerOnly(const fs::path& name)
{
#ifdef _WIN32
    // This points into the descriptor, as the entry read from it does, so the descriptor is freed
    // only after the last use of both.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    bool mine = false;
    void* entry = nullptr;
    // A null list on Windows means full access for everybody, so it must not pass as owner-only.
    if (dacl != nullptr && dacl->AceCount == 1 && ::GetAce(dacl, 0, &entry) != 0) {
        const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        HANDLE token = nullptr;
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
            // The first GetTokenInformation call has no buffer and only reports the size needed;
            // the second fills the buffer.
            DWORD size = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            std::vector<std::uint8_t> user(size);
            if (::GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0) {
                PSID sid = const_cast<DWORD*>(&ace->SidStart);
                mine = ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) != 0;
            }
            ::CloseHandle(token);
        }
    }
    ::LocalFree(descriptor);
    return mine && (control & SE_DACL_PROTECTED) != 0;
#else
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600;
#endif
}

bool underWine()
{
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' never does.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Finds out by trying: it gives a probe file a protected list with one entry for the current user,
// then has ownerOnly read it back. A file system that drops access lists fails that last check
// even if setting one reported success.
bool accessListsKept([[maybe_unused]] const fs::path& folder)
{
#ifdef _WIN32
    const fs::path probe = folder / "access-list-probe";
    writeFile(probe, {});
    HANDLE token = nullptr;
    bool kept = false;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<std::uint8_t> user(size);
        if (::GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0) {
            const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
            // An ACL is a header followed by its entries, and the SID sits at the end of the
            // entry. ACCESS_ALLOWED_ACE already counts the SID's first four bytes, so the buffer
            // is slightly larger than needed.
            std::vector<std::uint8_t> buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                             ::GetLengthSid(sid));
            const auto acl = reinterpret_cast<PACL>(buffer.data());
            std::wstring path = probe.native();
            kept = ::InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION) != 0 &&
                   ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) != 0 &&
                   ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION |
                                               PROTECTED_DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS &&
                   ownerOnly(probe);
        }
        ::CloseHandle(token);
    }
    fs::remove(probe);
    return kept;
#else
    return true;
#endif
}

// Turns the outcome into a number a test can compare: 0 when nothing was thrown, the error's own
// code for EInOutError, and -1 for any other exception.
int ioCodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const core::EInOutError& error) {
        return error.ErrorCode();
    } catch (...) {
        return -1;
    }
    return 0;
}

} // namespace qandor::test
