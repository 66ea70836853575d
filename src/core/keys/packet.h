// SPDX-License-Identifier: GPL-3.0-or-later
// The request a command hands to a file routine, and the one owner of the command's secrets: the
// keyring and the password live here and nowhere else while the command runs.
#pragma once

#include "core/keys/keyring.h"
#include "core/keys/password.h"

#include <filesystem>

namespace qandor::core {

struct packet {
    std::filesystem::path sf; // source, full path
    std::filesystem::path df; // destination, full path
    Password pw;              // password as UTF-16 code units; may be empty
    Keyring key{};            // the keyring of the routine's direction

    // Secrets are never copied: a move takes them and wipes where they were.
    packet() = default;
    packet(const packet&) = delete;
    packet& operator=(const packet&) = delete;
    packet(packet&& other) noexcept;
    packet& operator=(packet&& other) noexcept;
    ~packet() { wipe(); }
    // Clears the password and the keyring, which nothing may read after a command.
    void wipe() noexcept;
};

} // namespace qandor::core
