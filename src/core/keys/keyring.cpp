// SPDX-License-Identifier: GPL-3.0-or-later
// Loading keyrings from key files.
#include "core/keys/keyring.h"

#include "core/files/files.h"

namespace qandor::core {

void loadKeyring(const std::filesystem::path& kfname, Direction direction, Keyring& TheKey)
{
    InputFile keyFile(kfname);
    keyFile.readRecord(TheKey);
    if (direction == Direction::Decrypt) {
        keyFile.readRecord(TheKey);
    }
}

} // namespace qandor::core
