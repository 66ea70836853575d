// SPDX-License-Identifier: GPL-3.0-or-later
// The command sequence shared by every front end.
#include "command/command.h"

#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/keys/keygen.h"
#include "core/secrets/wipe.h"
#include "log/log.h"

#include <algorithm>
#include <utility>

namespace qandor::command {

namespace fs = std::filesystem;

void refuseDestination(const fs::path& source, const fs::path& destination, const fs::path& keyFile,
                       const std::optional<fs::path>& logFile)
{
    // Writing over any of these would destroy what the command reads or records. A destination
    // that does not exist is none of them: one look settles the usual case.
    const std::optional<core::FileId> target = core::identityOf(destination);
    if (!target) {
        return;
    }
    if (target == core::identityOf(source)) {
        throw core::ERefused(core::ErrorCode::DestinationIsSource);
    }
    if (target == core::identityOf(keyFile)) {
        throw core::ERefused(core::ErrorCode::DestinationIsKey);
    }
    if (logFile && target == core::identityOf(*logFile)) {
        throw core::ERefused(core::ErrorCode::DestinationIsLog);
    }
}

Session::Session(core::Direction direction, fs::path keyFile, core::Password password,
                 std::optional<fs::path> logFile, core::packet& sendme)
    : m_direction(direction), m_keyFile(std::move(keyFile)), m_logFile(std::move(logFile)),
      m_request(sendme), m_passwordGiven(!password.empty())
{
    // The block moves over whole; the request's previous password (none) is wiped with its block.
    m_request.pw = std::move(password);
}

Session::~Session()
{
    // The tables made from the secrets go first (they wipe themselves), then the secrets.
    m_cipher.reset();
    m_mix.reset();
    m_request.wipe();
}

void Session::loadKey()
{
    if (m_keyLoaded) {
        return;
    }
    if (m_direction == core::Direction::Encrypt) {
        loadAndCheckEncryptionKey();
    } else {
        core::loadKeyring(m_keyFile, m_direction, m_request.key);
    }
    m_mix.emplace(m_request.pw, m_arena);
    m_cipher.emplace(m_request.key, m_direction, *m_mix, m_arena);
    m_keyLoaded = true;
}

void Session::loadAndCheckEncryptionKey()
{
    // One read serves both: the keyring Encrypt uses and the check that its rows can be undone.
    core::InputFile file(m_keyFile);
    core::SecretByteVector bytes(core::kKeyFileSize, 0,
                                 core::SecretAllocator<std::uint8_t>(m_arena));
    const std::size_t n = file.read(bytes);
    if (n < m_request.key.size()) {
        throw core::EInOutError(core::io::kReadBeyondEnd);
    }
    std::copy_n(bytes.begin(), m_request.key.size(), m_request.key.begin());
    // A file that grows or shrinks meanwhile is judged by what was read.
    const std::uint64_t length = n < bytes.size() ? n : std::max<std::uint64_t>(n, file.size());
    if (!core::checkKey(std::span<const std::uint8_t>(bytes.data(), n), length).usable()) {
        throw core::ERefused(core::ErrorCode::KeyCannotDecrypt);
    }
}

void Session::process(const fs::path& source, const fs::path& destination,
                      const core::CipherOptions& options)
{
    refuseDestination(source, destination, m_keyFile, m_logFile);
    loadKey();
    m_request.sf = source;
    m_request.df = destination;
    if (m_logFile) {
        logit(source, destination);
    }
    core::CipherOptions prepared = options;
    prepared.prepared = &*m_cipher;
    prepared.destinationChecked = true; // by refuseDestination, above
    if (m_direction == core::Direction::Encrypt) {
        core::mode0_e(m_request, prepared);
    } else {
        core::mode0_d(m_request, prepared);
    }
}

void Session::logit(const fs::path& source, const fs::path& destination) const
{
    log::appendEntry(
        *m_logFile,
        {m_keyFile, source, destination,
         std::string(m_direction == core::Direction::Encrypt ? log::kEncrypt : log::kDecrypt),
         m_passwordGiven});
}

} // namespace qandor::command
