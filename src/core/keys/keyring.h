// SPDX-License-Identifier: GPL-3.0-or-later
// Key material: substitution rows, keyrings, and loading a keyring from a key file.
//
// A key file holds the encryption keyring (256 rows E0..E255) followed by the decryption keyring
// (rows D0..D255); bytes past the second keyring are ignored. Nothing here checks that the rows
// are permutations or that the halves invert each other: any key file is accepted.
#pragma once

#include "core/secrets/wipe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace qandor::core {

inline constexpr std::size_t kRowSize = 256;
inline constexpr std::size_t kKeyringSize = kRowSize * 256;
inline constexpr std::size_t kKeyFileSize = 2 * kKeyringSize;

// 256 rows of 256 bytes; row j is bytes j*256 .. j*256+255.
using Keyring = std::array<std::uint8_t, kKeyringSize>;

enum class Direction { Encrypt, Decrypt };

// Loads the keyring a direction needs into `TheKey`: one record for Encrypt, two for Decrypt (the
// second overwrites the first). A key file shorter than that raises "Read beyond end of file".
// The file is read now, not when it was chosen, and closed on every path.
void loadKeyring(const std::filesystem::path& kfname, Direction direction, Keyring& TheKey);

} // namespace qandor::core
