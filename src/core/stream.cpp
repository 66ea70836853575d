// The file routines: stream a source through the block kernels into a safely written destination.
#include "core/cipher.h"
#include "core/errors.h"
#include "core/files.h"

#include <vector>

namespace qandor::core {

namespace {

// About 1 MiB per read and write: few system calls, and memory fixed whatever the file's size.
constexpr std::size_t kBufferSize = std::size_t{1} << 20U;

void run(const packet& gotten, Direction direction, const CipherOptions& options)
{
    // Opening the destination would empty the source before it is read.
    if (sameFile(gotten.sf, gotten.df)) {
        throw ERefused(kDestinationIsSource);
    }
    InputFile srcFile(gotten.sf);
    OutputFile dstFile(gotten.df);

    const std::uint64_t total = srcFile.size();
    const MixSchedule mix(gotten.pw);
    std::vector<std::uint8_t> buffer(kBufferSize);
    std::uint64_t offset = 0;
    std::uint8_t previous = 0;
    for (;;) {
        if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) {
            throw ECancelled();
        }
        const std::size_t n = srcFile.read(buffer);
        if (n == 0) {
            break;
        }
        const std::span<std::uint8_t> block(buffer.data(), n);
        if (direction == Direction::Encrypt) {
            previous = encryptBlock(gotten.key, mix, offset, previous, block, block);
        } else {
            const std::uint8_t last = block.back();
            decryptBlock(gotten.key, mix, offset, previous, block, block);
            previous = last;
        }
        dstFile.write(block);
        offset += n;
        if (options.progress) {
            options.progress(offset, total);
        }
    }
    dstFile.commit();
}

} // namespace

void mode0_e(const packet& gotten, const CipherOptions& options)
{
    run(gotten, Direction::Encrypt, options);
}

void mode0_d(const packet& gotten, const CipherOptions& options)
{
    run(gotten, Direction::Decrypt, options);
}

} // namespace qandor::core
