// SPDX-License-Identifier: GPL-3.0-or-later
// File services over the platform's primitives: the name rule, whole reads, the safe writer's
// steps and the log's all-or-nothing append. Nothing here knows which system it runs on.
#include "core/files/files.h"

#include "core/errors/errors.h"
#include "core/files/platform_files.h"
#include "core/secrets/wipe.h"
#include "core/text/text.h"

#include <algorithm>
#include <cassert>
#include <system_error>
#include <utility>

namespace qandor::core {

namespace fs = std::filesystem;

namespace {

// A link is followed: the file it points to is the one replaced, and the link stays.
fs::path linkTarget(const fs::path& destination)
{
    std::error_code ec;
    if (!fs::is_symlink(destination, ec)) {
        return destination;
    }
    fs::path target = fs::weakly_canonical(destination, ec);
    if (ec) {
        raiseSystemError(ec.value(), destination);
    }
    return target;
}

} // namespace

InputFile::InputFile(const fs::path& name) : m_name(name)
{
    checkName(name);
    m_fd = platform::openRegularFile(name, m_openedSize);
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer)
{
    return read(std::span(&buffer, 1));
}

std::size_t InputFile::read(std::span<const std::span<std::uint8_t>> pieces)
{
    return platform::readPieces(m_fd, pieces, m_name);
}

void InputFile::readRecord(std::span<std::uint8_t> buffer)
{
    if (read(buffer) != buffer.size()) {
        throw EInOutError(io::kReadBeyondEnd);
    }
}

std::uint64_t InputFile::size() const
{
    return platform::sizeOf(m_fd, m_name);
}

std::optional<FileId> replacedFileId(const fs::path& destination)
{
    const fs::path target = linkTarget(destination);
    std::error_code missing;
    if (!fs::is_directory(target.has_parent_path() ? target.parent_path() : fs::path("."),
                          missing)) {
        return std::nullopt;
    }
    const platform::UniqueFd folder = platform::openFolderOf(target);
    return platform::fileIdAt(folder, target.filename(), destination);
}

OutputFile::OutputFile(const fs::path& destination, TemporaryKind temporary,
                       const ReplaceRule& rule)
{
    checkName(destination);
    if (rule.onlyPlanned && !rule.planned) {
        // Planned as a free name: anything there now, a link that leads nowhere included, came
        // meanwhile and is somebody else's (a link is not followed to make its target).
        platform::UniqueFd folder = platform::openFolderOf(destination);
        if (platform::nameTaken(folder, destination.filename(), destination)) {
            throw ERefused(ErrorCode::DestinationTaken);
        }
        // Free a moment ago: no link to follow and no file to replace. Whatever takes the name
        // from now on keeps it, as the commit gives the name only while it is still free. One
        // look, where a batch of small files would pay for three.
        m_destination = destination;
        m_file = platform::TemporaryFile(std::move(folder), temporary, destination);
        return;
    }
    m_destination = linkTarget(destination);
    platform::UniqueFd folder = platform::openFolderOf(m_destination);
    // Every refusal comes before the temporary file exists.
    m_replaced = platform::holdReplaceable(folder, m_destination.filename(), destination);
    if (m_replaced) {
        m_replacedId = platform::fileIdOf(m_replaced, destination);
        if (rule.onlyPlanned && !(rule.planned && unchangedSince(*rule.planned, *m_replacedId))) {
            throw ERefused(ErrorCode::DestinationTaken);
        }
    }
    m_file = platform::TemporaryFile(std::move(folder), temporary, destination);
}

void OutputFile::write(std::span<const std::uint8_t> bytes)
{
    platform::writeAll(m_file.fd(), bytes, m_destination);
}

void OutputFile::write(std::span<const std::span<std::uint8_t>> pieces)
{
    platform::writePieces(m_file.fd(), pieces, m_destination);
}

void OutputFile::commit(bool flushNew)
{
    // The temporary file stayed private (0600) while it was partial; only now does it take the
    // access its final name gives.
    if (m_replaced) {
        platform::copyAttributes(m_replaced, m_file.fd(), m_destination);
    } else {
        platform::giveNewFileMode(m_file.fd(), m_destination);
    }
    const fs::path leaf = m_destination.filename();
    const bool placed = m_replacedId ? m_file.replace(leaf, std::move(m_replaced), *m_replacedId,
                                                      m_destination, m_beforeSwap)
                                     : m_file.publishNew(leaf, Publishing::RenameNoReplace,
                                                         m_destination, flushNew);
    if (!placed) {
        throw ERefused(ErrorCode::DestinationTaken);
    }
}

fs::path OutputFile::temporaryName() const
{
    return m_file.name().empty() ? fs::path() : m_destination.parent_path() / m_file.name();
}

std::optional<FileId> identityOf(const fs::path& name)
{
    return platform::fileIdOfName(name);
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    // `a` first and alone when it leads nowhere: the usual question is whether an output that
    // does not exist yet is an input.
    const std::optional<FileId> first = identityOf(a);
    return first && first == identityOf(b);
}

AppendFile::AppendFile(const fs::path& name) : m_name(name)
{
    checkName(name);
    m_fd = platform::openForAppend(name, m_created);
}

std::uint64_t AppendFile::lock()
{
    platform::lockExclusive(m_fd, m_name);
    return platform::sizeOf(m_fd, m_name);
}

void AppendFile::write(std::span<const std::uint8_t> bytes)
{
    const std::uint64_t before = platform::sizeOf(m_fd, m_name);
    try {
        platform::writeAll(m_fd, bytes, m_name);
    } catch (const EInOutError&) {
        // A torn entry would glue itself to the next one. The write's error ("Disk full", say)
        // names the cause, so it is the one reported even when the cut fails too (a log the
        // system lets grow only, chattr +a, refuses it).
        static_cast<void>(platform::truncateTo(m_fd, before));
        throw;
    }
}

void AppendFile::close()
{
    if (m_fd) {
        platform::closeChecked(m_fd, m_name);
    }
}

void SecretBytes::shrink(std::size_t size) noexcept
{
    if (size < m_bytes.size()) {
        secureWipe(std::span<std::uint8_t>(m_bytes).subspan(size));
        m_bytes.resize(size);
    }
}

SecretBytes readPasswordFile(const fs::path& name, std::size_t limit, const std::atomic<bool>* stop)
{
    const platform::UniqueFd fd = platform::openAnyFile(name, stop);
    // Grown by copying into a fresh buffer, never by reallocating in place, so each step's old
    // buffer is wiped before it goes. One byte past the limit tells a file that is too long.
    SecretBytes content(std::min<std::size_t>(4096, limit + 1));
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.bytes().size()) {
            if (filled > limit) {
                throw ERefused(ErrorCode::PasswordFileTooLong);
            }
            SecretBytes larger(std::min(2 * filled, limit + 1));
            std::copy_n(content.bytes().begin(), filled, larger.bytes().begin());
            content = std::move(larger);
        }
        const std::size_t n = platform::readSome(fd, content.bytes().subspan(filled), name, stop);
        if (n == 0) {
            break;
        }
        filled += n;
    }
    content.shrink(filled);
    return content;
}

// Moving a temporary file is the same on every system: the handles move, the name goes with them.
namespace platform {

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_fd(std::move(other.m_fd)),
      m_name(std::exchange(other.m_name, {}))
{}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_folder = std::move(other.m_folder);
        m_fd = std::move(other.m_fd);
        m_name = std::exchange(other.m_name, {});
    }
    return *this;
}

bool TemporaryFile::publishNamed(const fs::path& leaf, Publishing how, const fs::path& reportAs)
{
    // No way ever replaces: a name taken meanwhile is refused, whichever way found it taken.
    for (Publishing way = how;; way = static_cast<Publishing>(static_cast<int>(way) + 1)) {
        const Naming named = nameBy(way, leaf, reportAs);
        if (named != Naming::CannotHere) {
            return named == Naming::Named;
        }
        // The claim needs nothing but an exclusive create and a rename, which every file system
        // has: it answers Named or Taken, or raises.
        assert(way != Publishing::ClaimThenRename);
    }
}

std::optional<bool> TemporaryFile::settleBeforeSwap(const fs::path& leaf, const FileId& expected,
                                                    const fs::path& reportAs,
                                                    const std::function<void()>& beforeSwap)
{
    const std::optional<FileId> present = fileIdAt(m_folder, leaf, reportAs);
    if (!present) {
        return publishNamed(leaf, Publishing::RenameNoReplace, reportAs);
    }
    if (!unchangedSince(expected, *present)) {
        return false;
    }
    if (beforeSwap) {
        beforeSwap();
    }
    return std::nullopt;
}

} // namespace platform

} // namespace qandor::core
