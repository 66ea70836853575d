// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's tests on every system start from a key file and a source in a fresh folder.
#pragma once

#include "core/keys/keyring.h"
#include "core/keys/packet.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace qandor::test {

// dir/key and dir/source, random from the seeds given, and the request that encrypts the source
// (or any file) into a destination with that key.
class KeyAndSource : public ::testing::Test {
protected:
    KeyAndSource(std::uint64_t keySeed, std::size_t plainSize, std::uint64_t plainSeed)
        : key(randomKeyFile(keySeed)), plain(randomBytes(plainSize, plainSeed))
    {
        writeFile(dir / "key", key);
        writeFile(dir / "source", plain);
    }

    core::packet request(const std::filesystem::path& source,
                         const std::filesystem::path& destination) const
    {
        core::packet r;
        r.sf = source;
        r.df = destination;
        r.key = keyringOf(key, core::Direction::Encrypt);
        return r;
    }

    TempDir dir;
    Bytes key;
    Bytes plain;
};

} // namespace qandor::test
