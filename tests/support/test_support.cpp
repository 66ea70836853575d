// Test helpers shared by the suites.
#include "support/test_support.h"

#include "core/errors.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>

namespace qandor::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "qandor-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Restore access first: some tests lock folders away from themselves.
    for (const auto& entry : fs::recursive_directory_iterator(
             m_path, fs::directory_options::skip_permission_denied, ec)) {
        if (entry.is_directory(ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const fs::path& name, const Bytes& bytes)
{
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

std::vector<std::string> tree(const fs::path& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder)) {
        return names;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            names.push_back(entry.path().lexically_relative(folder).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

fs::path withPrefix(const std::string& prefix, const fs::path& relative)
{
    return relative.parent_path() / (prefix + relative.filename().string());
}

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
            file[core::kKeyringSize + r * 256 + encryptionRows[r * 256 + v]] =
                static_cast<std::uint8_t>(v);
        }
    }
    return file;
}

} // namespace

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

Bytes identityKeyFile()
{
    Bytes rows(core::kKeyringSize);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint8_t>(i % 256);
    }
    return withInverse(rows);
}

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
    const std::size_t start = direction == core::Direction::Encrypt ? 0 : core::kKeyringSize;
    std::copy_n(keyFile.begin() + static_cast<std::ptrdiff_t>(start), core::kKeyringSize,
                keyring.begin());
    return keyring;
}

namespace {

std::uint8_t referenceMix(std::u16string_view pw, std::uint64_t p)
{
    const std::uint8_t length = static_cast<std::uint8_t>(pw.size());
    if (length == 0 || p % length == 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(pw[p % length - 1]);
}

} // namespace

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
        out[i] = D[stream.previous * 256U + (cipher[i] ^ referenceMix(pw, stream.position))];
        stream.previous = cipher[i];
    }
    return out;
}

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

int runInChild(const std::function<int()>& body, bool dropPrivileges)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (dropPrivileges && ::geteuid() == 0) {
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
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 253;
}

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
