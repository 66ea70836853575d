// SPDX-License-Identifier: GPL-3.0-or-later
// A source past 2 GiB goes through in full, checked byte for byte against the one-byte reference.
#include "core/cipher/stream.h"
#include "core/files/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

constexpr std::uint64_t kTwoGiB = std::uint64_t{1} << 31U;
constexpr std::uint64_t kNeeded = std::uint64_t{5} << 30U;

std::optional<fs::path> roomyFolder()
{
    for (const fs::path& candidate : {fs::path("/dev/shm"), fs::temp_directory_path()}) {
        std::error_code ec;
        if (fs::space(candidate, ec).available >= kNeeded && !ec) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Writes `bytes` at `offset` of `name`, which is created when missing; a gap before them stays a
// hole, so a source past 2 GiB costs little room.
void writeAt(const fs::path& name, std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    if (!fs::exists(name)) {
        std::ofstream(name, std::ios::binary);
    }
    std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + name.string());
    }
}

// Streams `name` in chunks, handing each chunk and its offset to `visit`, until `visit` returns
// false or the file ends.
template <typename Visit> void forEachChunk(const fs::path& name, Visit visit)
{
    core::InputFile file(name);
    Bytes buffer(std::size_t{8} << 20U);
    std::uint64_t offset = 0;
    for (std::size_t n; (n = file.read(buffer)) > 0; offset += n) {
        if (!visit(std::span<const std::uint8_t>(buffer.data(), n), offset)) {
            return;
        }
    }
}

// Reads the next bytes of `file` and compares them with `expected`, found at `at`. A mismatch is
// reported at its first byte and returns false, so that the caller stops there: one failure, not
// one per chunk of gigabytes.
bool nextBytesEqual(core::InputFile& file, std::span<const std::uint8_t> expected, std::uint64_t at)
{
    Bytes actual(expected.size());
    const std::size_t n = file.read(actual);
    const auto differs = std::mismatch(expected.begin(), expected.end(), actual.begin()).first;
    if (n == expected.size() && differs == expected.end()) {
        return true;
    }
    if (n < expected.size()) {
        ADD_FAILURE() << file.name() << " ends at " << at + n;
    } else {
        ADD_FAILURE() << file.name() << " differs first at "
                      << at + static_cast<std::uint64_t>(differs - expected.begin());
    }
    return false;
}

TEST(HugeSources, PastTwoGiBRoundTripsExactly)
{
    const auto folder = roomyFolder();
    if (!folder) {
        GTEST_SKIP() << "no folder with 5 GiB free for a source past 2 GiB";
    }
    const fs::path base = *folder / ("qandor-huge-" + std::to_string(::getpid()));
    fs::create_directory(base);
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{base};

    // Sparse, with random bytes at the start and across the 2 GiB mark.
    const std::uint64_t size = kTwoGiB + (std::uint64_t{1} << 20U) + 7;
    const Bytes head = randomBytes(4096, 41);
    const Bytes middle = randomBytes(std::size_t{1} << 20U, 42);
    writeAt(base / "source", head, 0);
    writeAt(base / "source", middle, kTwoGiB - (std::uint64_t{1} << 19U));
    writeAt(base / "source", Bytes{0}, size - 1);
    const Bytes keyFile = randomKeyFile(43);
    core::packet request;
    request.pw = u"twenty characters!!!";
    request.key = keyringOf(keyFile, Direction::Encrypt);
    request.sf = base / "source";
    request.df = base / "encrypted";
    core::mode0_e(request);
    ASSERT_EQ(fs::file_size(base / "encrypted"), size);

    // The one-byte reference, streamed alongside the source.
    {
        const core::Keyring E = keyringOf(keyFile, Direction::Encrypt);
        core::InputFile encrypted(base / "encrypted");
        ReferenceStream stream;
        forEachChunk(base / "source", [&](std::span<const std::uint8_t> chunk, std::uint64_t at) {
            return nextBytesEqual(encrypted, referenceEncrypt(E, request.pw, chunk, stream), at);
        });
    }
    if (HasFailure()) {
        return;
    }

    request.key = keyringOf(keyFile, Direction::Decrypt);
    request.sf = base / "encrypted";
    request.df = base / "decrypted";
    core::mode0_d(request);
    fs::remove(base / "encrypted");
    ASSERT_EQ(fs::file_size(base / "decrypted"), size);
    core::InputFile decrypted(base / "decrypted");
    forEachChunk(base / "source", [&](std::span<const std::uint8_t> chunk, std::uint64_t at) {
        return nextBytesEqual(decrypted, chunk, at);
    });
}

} // namespace
} // namespace qandor::test
