// Loading keyrings from key files, and wiping key material.
#include "core/keyring.h"

#include "core/files.h"

namespace qandor::core {

void loadKeyring(const std::filesystem::path& kfname, Direction direction, Keyring& TheKey)
{
    InputFile keyFile(kfname);
    keyFile.readRecord(TheKey);
    // Decrypting passes the same keyring to a second readRecord; any other direction stops after
    // one.
    if (direction == Direction::Decrypt) {
        keyFile.readRecord(TheKey);
    }
}

void secureWipe(std::span<std::uint8_t> bytes) noexcept
{
    // Writes through volatile must be kept, even when nothing reads the buffer afterwards; an
    // empty span skips the loop.
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        p[i] = 0;
    }
}

void secureWipe(std::span<char16_t> units) noexcept
{
    // Indexing goes by char16_t unit, so 8 units clear 16 bytes.
    volatile char16_t* p = units.data();
    for (std::size_t i = 0; i < units.size(); ++i) {
        p[i] = 0;
    }
}

} // namespace qandor::core
