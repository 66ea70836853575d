// SPDX-License-Identifier: GPL-3.0-or-later
// New files published without replacing anything, through the safe writers' temporary file.
#include "core/files/newfile.h"

#include "core/errors/errors.h"
#include "core/text/text.h"

#include <utility>

namespace qandor::core {

namespace fs = std::filesystem;

NewFile::NewFile(const fs::path& name, TemporaryKind temporary) : m_name(name)
{
    checkName(name);
    platform::UniqueFd folder = platform::openFolderOf(name);
    // Checked early for a clear refusal before any work; publish() checks again atomically.
    if (platform::nameTaken(folder, name.filename(), name)) {
        throw ERefused(ErrorCode::NameTaken);
    }
    m_file = platform::TemporaryFile(std::move(folder), temporary, name);
    // Before the first byte: a key file is its owner's alone from the start.
    platform::makeOwnerOnly(m_file.fd(), name);
}

void NewFile::write(std::span<const std::uint8_t> bytes)
{
    platform::writeAll(m_file.fd(), bytes, m_name);
}

void NewFile::publish(Publishing how)
{
    if (!m_file.publishNew(m_name.filename(), how, m_name)) {
        throw ERefused(ErrorCode::NameTaken);
    }
}

fs::path NewFile::temporaryName() const
{
    return m_file.name().empty() ? fs::path() : m_name.parent_path() / m_file.name();
}

} // namespace qandor::core
