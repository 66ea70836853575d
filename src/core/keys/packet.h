// SPDX-License-Identifier: GPL-3.0-or-later
// The request a command hands to a file routine, and the one owner of the command's secrets: the
// keyring and the password live here and nowhere else while the command runs, both in the
// secrets' arena.
#pragma once

#include "core/keys/keyring.h"
#include "core/keys/password.h"
#include "core/secrets/arena.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace qandor::core {

// A keyring in a block of the secrets' arena, used where a Keyring is (it converts, and is a
// range of bytes). A move hands the block over; what is left reads as zeros and takes a fresh
// block when written.
class ArenaKeyring final {
public:
    explicit ArenaKeyring(SecretArena& arena = secretArena()) : m_arena(&arena), m_rows(arena) {}
    ArenaKeyring(ArenaKeyring&&) noexcept = default;
    ArenaKeyring& operator=(ArenaKeyring&&) noexcept = default;
    ArenaKeyring(const ArenaKeyring&) = delete;
    ArenaKeyring& operator=(const ArenaKeyring&) = delete;
    ~ArenaKeyring() = default;
    ArenaKeyring& operator=(const Keyring& rows)
    {
        this->rows() = rows;
        return *this;
    }

    Keyring& rows()
    {
        if (!m_rows) {
            m_rows = SecretBox<Keyring>(*m_arena);
        }
        return *m_rows;
    }
    const Keyring& rows() const noexcept { return m_rows ? *m_rows : kNone; }
    // Implicit, so the record's keyring goes wherever a Keyring does (TheKey, FastCipher).
    operator Keyring&() { return rows(); } // NOLINT(google-explicit-constructor)
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator const Keyring&() const noexcept { return rows(); }

    std::uint8_t* data() { return rows().data(); }
    const std::uint8_t* data() const noexcept { return rows().data(); }
    static constexpr std::size_t size() noexcept { return kKeyringSize; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size(); }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size(); }

    // Wipes the rows in place; the block stays for the next command.
    void wipe() noexcept
    {
        if (m_rows) {
            secureWipe(*m_rows);
        }
    }

    friend bool operator==(const ArenaKeyring& a, const Keyring& b) noexcept
    {
        return a.rows() == b;
    }

private:
    static constexpr Keyring kNone{};
    SecretArena* m_arena;
    SecretBox<Keyring> m_rows;
};

struct packet {
    std::filesystem::path sf; // source, full path
    std::filesystem::path df; // destination, full path
    Password pw;              // password as UTF-16 code units; may be empty
    ArenaKeyring key;         // the keyring of the routine's direction

    // Secrets are never copied: a move hands their blocks over and leaves none behind.
    packet() = default;
    // The secrets' blocks from `arena` (tests count them there).
    explicit packet(SecretArena& arena) : pw(arena), key(arena) {}
    packet(const packet&) = delete;
    packet& operator=(const packet&) = delete;
    packet(packet&& other) noexcept = default;
    packet& operator=(packet&& other) noexcept;
    ~packet() { wipe(); }
    // Clears the password and the keyring, which nothing may read after a command.
    void wipe() noexcept;
};

} // namespace qandor::core
