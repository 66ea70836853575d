// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: temporary folders, whole-file I/O, random data, keys and the reference cipher.
#pragma once

#include "core/cipher/stream.h"
#include "core/keys/keyring.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qandor::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMiB = std::size_t{1} << 20U;

// A fresh folder removed with everything in it when the object goes.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const noexcept { return m_path; }
    // `name` is UTF-8 text (see fromUtf8).
    std::filesystem::path operator/(std::string_view name) const;
    // Names in the folder, for checking that nothing (a temporary file, say) was left behind.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path m_path;
};

void writeFile(const std::filesystem::path& name, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& name);
// A file's bytes as text; empty when there is no such file (a log nothing was written to).
std::string textOf(const std::filesystem::path& name);
// Whether every byte is zero, as in a buffer that was wiped.
bool allZero(std::span<const std::uint8_t> bytes);
// Every file below `folder` (none when it does not exist), as sorted relative names (see
// slashed): what a run left on disk.
std::vector<std::string> tree(const std::filesystem::path& folder);
// A name below a folder as UTF-8 text with "/" between its parts, the same on every system.
std::string slashed(const std::filesystem::path& relative);
// A name below `folder` given as UTF-8 text with "/", with the system's own separators: as the
// batch builds the names of files found below a folder, and so as it shows and logs them.
std::filesystem::path below(const std::filesystem::path& folder, const std::string& relative);
// `relative`, UTF-8 text with "/" as below() takes it, with `prefix` before its file name:
// "sub/E_a" for "E_" and "sub/a".
std::string withPrefix(const std::string& prefix, std::string relative);
Bytes randomBytes(std::size_t n, std::uint64_t seed);
Bytes fromHex(std::string_view hex);

// A key file whose rows are random permutations and whose second half inverts the first.
Bytes randomKeyFile(std::uint64_t seed);
// Every row maps v to v, in both halves.
Bytes identityKeyFile();
// E[r][m] = (r + m) mod 256, with its inverse: rows that never let different states merge.
Bytes latinSquareKeyFile();
core::Keyring keyringOf(const Bytes& keyFile, core::Direction direction);

// The formulas, one byte at a time and nothing else: the oracle the routines are checked against.
Bytes referenceEncrypt(const core::Keyring& E, std::u16string_view pw, const Bytes& plain);
Bytes referenceDecrypt(const core::Keyring& D, std::u16string_view pw, const Bytes& cipher);

// The same over a stream given in pieces, for sources too large to hold: the position and the
// last ciphertext byte carry from one piece to the next.
struct ReferenceStream {
    std::uint64_t position = 0;
    std::uint8_t previous = 0;
};
Bytes referenceEncrypt(const core::Keyring& E, std::u16string_view pw,
                       std::span<const std::uint8_t> plain, ReferenceStream& stream);
Bytes referenceDecrypt(const core::Keyring& D, std::u16string_view pw,
                       std::span<const std::uint8_t> cipher, ReferenceStream& stream);

// One known answer of tests/data/cipher_cases.txt, made by an independent implementation with
// tests/data/key.bin.
struct KnownAnswer {
    std::string passwordUtf8;
    std::u16string password;
    std::size_t units = 0; // the password's length in UTF-16 units
    Bytes plain;
    Bytes cipher;
};
std::vector<KnownAnswer> knownAnswers();

// Files whose names and passwords (UTF-8) go beyond ASCII, Latin to emoji, empty to a few
// buffers long, for the tools that take both from their command line.
struct WideTextCase {
    const char* name;
    const char* password;
    std::size_t size;
};
inline constexpr WideTextCase kWideTextCases[] = {
    {"r\u00E9sum\u00E9", "p\u00E4ssw\u00F6rd\u20AC", 70001},
    {"\u03A9mega", "\U0001F511 \u0442\u0430\u0439\u043D\u0430", 1},
    {"\u0442\u0430\u0439\u043D\u0430", "", 4096},
    {"\U0001F511", "\u03A9", 300000},
};

// Writes `input` as `folder`/source, runs the direction's routine into `folder`/destination as a
// command would, and returns the destination's bytes.
Bytes runOnFiles(const std::filesystem::path& folder, core::Direction direction,
                 const Bytes& keyFile, std::u16string_view pw, const Bytes& input,
                 const core::CipherOptions& options = {});

// A name as UTF-8 text, and UTF-8 text as a name, the same on every system: a narrow string
// literal such as "résumé" would be taken byte by byte as a Windows name.
std::string utf8(const std::filesystem::path& name);
std::filesystem::path fromUtf8(std::string_view text);

// Whether the tests run on Windows, for the few checks whose expected values differ there.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

#ifndef _WIN32
// Runs `body` in a forked child, as an unprivileged user when the test runs as root (which
// ignores permission bits), and returns the child's exit status. `body` reports by exiting.
// POSIX only: Windows has no fork, and the tests that need one skip themselves there.
int runInChild(const std::function<int()>& body, bool dropPrivileges);
// The uid/gid the child takes when dropping privileges.
inline constexpr unsigned kNobody = 65534;
#endif

// How many handles (file descriptors on Linux) this process has open.
std::size_t openHandles();

// Whether only the file's owner may read or write it: mode 0600, or on Windows an access list
// with one entry, for the user running the test, inheriting nothing.
bool ownerOnly(const std::filesystem::path& name);
// Whether files in `folder` keep an access list they are given. Always on Linux and on Windows;
// wine derives every list it reports from the Unix mode instead, so the tests that read lists back
// skip themselves there.
bool accessListsKept(const std::filesystem::path& folder);

// Whether the tests run under wine, which stands in for Windows here but not in everything.
bool underWine();

// An EInOutError's code from running `action`, 0 when it raised nothing (and -1 for anything else).
int ioCodeOf(const std::function<void()>& action);

} // namespace qandor::test
