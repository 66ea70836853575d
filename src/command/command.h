// SPDX-License-Identifier: GPL-3.0-or-later
// The one sequence of steps behind every front end (the window, qandor-cli, qandor-bench): refuse a
// destination that would destroy an input, load the key, write the log entry, run the routine,
// and wipe the key material and the password whatever happens.
#pragma once

#include "core/cipher/cipher.h"
#include "core/cipher/cipher_fast.h"
#include "core/cipher/stream.h"
#include "core/keys/keyring.h"
#include "core/keys/packet.h"
#include "core/keys/password.h"
#include "core/secrets/arena.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qandor::command {

// Refuses (core::ERefused) a destination that is the source, the key file or the log file. Links
// count: the same file under another name is the same file.
void refuseDestination(const std::filesystem::path& source,
                       const std::filesystem::path& destination,
                       const std::filesystem::path& keyFile,
                       const std::optional<std::filesystem::path>& logFile);

// One command over one or more files. The key is read once (on the first file, or by loadKey())
// into `sendme`, the caller's request record and the one owner of the command's secrets: its
// keyring and the password stay there, in the secrets' arena, and are wiped once when the session
// ends, however it ends. The key file's bytes and the cipher's tables are made in the same arena.
class Session final {
public:
    Session(core::Direction direction, std::filesystem::path keyFile, core::Password password,
            std::optional<std::filesystem::path> logFile, core::packet& sendme);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;

    // Reads the keyring the direction needs, once. Encrypt also refuses a key that cannot decrypt
    // what it encrypts; Decrypt takes any key file, as it may be the only way back to the files
    // of a damaged one.
    void loadKey();

    // One file, in this order: the destination is refused if it is an input, the key is loaded,
    // the log entry is written (when there is a log), and the routine runs with `options`.
    void process(const std::filesystem::path& source, const std::filesystem::path& destination,
                 const core::CipherOptions& options = {});

    core::Direction direction() const noexcept { return m_direction; }
    const std::filesystem::path& keyFile() const noexcept { return m_keyFile; }
    const std::optional<std::filesystem::path>& logFile() const noexcept { return m_logFile; }
    bool passwordGiven() const noexcept { return m_passwordGiven; }

private:
    void loadAndCheckEncryptionKey();
    void logit(const std::filesystem::path& source, const std::filesystem::path& destination) const;

    core::Direction m_direction;
    std::filesystem::path m_keyFile;
    std::optional<std::filesystem::path> m_logFile;
    core::packet& m_request; // the caller's sendme
    bool m_passwordGiven;
    bool m_keyLoaded = false;
    core::SecretArena& m_arena = core::secretArena();
    // The routine's tables for this key and password, made once for every file of the session.
    std::optional<core::MixSchedule> m_mix;
    std::optional<core::FastCipher> m_cipher;
};

} // namespace qandor::command
