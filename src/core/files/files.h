// SPDX-License-Identifier: GPL-3.0-or-later
// File services: RAII handles over the system's primitives, raising EInOutError on every failure.
#pragma once

#include "core/files/platform_files.h"
#include "core/secrets/arena.h"
#include "core/secrets/wiped_memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qandor::core {

// An existing regular file opened for reading only. Closed by its destructor, also on failure.
class InputFile final {
public:
    // Checks the name rule, then opens without ever blocking; raises "File not found", ..., and
    // "File access denied" for anything but a regular file (a FIFO, socket, device or folder).
    explicit InputFile(const std::filesystem::path& name);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&&) = delete;
    InputFile& operator=(InputFile&&) = delete;

    // Reads up to buffer.size() bytes (fewer only at the end of the file); 0 at the end.
    std::size_t read(std::span<std::uint8_t> buffer);
    // Fills `pieces` in order, as read() of each in turn would; returns the bytes read.
    std::size_t read(std::span<const std::span<std::uint8_t>> pieces);
    // Reads exactly buffer.size() bytes or raises "Read beyond end of file".
    void readRecord(std::span<std::uint8_t> buffer);
    // The length now, and as it was when the file was opened (no need to ask again).
    std::uint64_t size() const;
    std::uint64_t sizeWhenOpened() const noexcept { return m_openedSize; }
    const std::filesystem::path& name() const noexcept { return m_name; }

private:
    std::filesystem::path m_name;
    platform::UniqueFd m_fd;
    std::uint64_t m_openedSize = 0;
};

// Which existing file an output may take the place of. By default, the one that has the name
// when the output is opened (the user has just chosen that name). A command planned earlier
// narrows it to the file seen when it was planned, untouched since (unchangedSince), or to none:
// the name is then given only while it is free. Whatever the rule, another file in its place by
// the time of the commit is kept.
struct ReplaceRule {
    bool onlyPlanned = false;
    std::optional<FileId> planned; // with onlyPlanned: the one file that may be replaced
};

// The identity of the file an output named `destination` would replace (a link's target), as
// OutputFile sees it; nullopt when no file has the name or its folder is missing. Other failures
// raise EInOutError.
std::optional<FileId> replacedFileId(const std::filesystem::path& destination);

// A destination written safely: the bytes go to a temporary file in its folder that has no name
// (or, where the file system cannot do that, a hidden one readable only by its owner), and
// commit() puts it in the destination's place. Destroying an uncommitted output removes it, so a
// failure never leaves a partial file and never harms a file that already had the name. Every
// step happens relative to the folder as it was opened, so renaming or swapping the folder
// meanwhile cannot strand a temporary file.
class OutputFile final {
public:
    // Checks the name rule and the destination (a folder, a non-regular file or a file the user
    // may not write is refused with "File access denied"; a file with other hard links with
    // ERefused DestinationHasLinks; a file that `rule` does not let it replace with
    // DestinationTaken), then creates the temporary file. `temporary` is a test seam.
    explicit OutputFile(const std::filesystem::path& destination,
                        TemporaryKind temporary = TemporaryKind::Unnamed,
                        const ReplaceRule& rule = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Writes `pieces` in order, as write() of each in turn would.
    void write(std::span<const std::span<std::uint8_t>> pieces);
    // Gives the file the replaced file's owner, group, extended attributes and permission bits
    // (a new file those of a new document), flushes it to disk and puts it in place atomically:
    // in place of the file it replaces, or under a name still free. ERefused DestinationTaken
    // when anything else has taken the name meanwhile; the output is then not committed.
    // `flushNew` false leaves the flushing of a new file to the system (a replacing one is always
    // flushed).
    void commit(bool flushNew = true);
    // The temporary file's hidden name; empty while it has none.
    std::filesystem::path temporaryName() const;
    // A test seam: runs at commit after the last look at the file to replace, just before the
    // names change hands.
    void beforeSwap(std::function<void()> step) { m_beforeSwap = std::move(step); }

private:
    std::function<void()> m_beforeSwap;
    std::filesystem::path m_destination; // the file that gets replaced (a link's target)
    platform::UniqueFd m_replaced;       // that file, when it exists
    std::optional<FileId> m_replacedId;  // its identity: nothing else may be replaced
    platform::TemporaryFile m_file;
};

// True when both names lead to the same existing file (device and inode, so links count). `a` is
// looked at first, and `b` only when `a` exists: put the name most likely missing first.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// The identity of the file `name` leads to (links followed); nullopt when nothing can be found
// there. Two names with the same identity are the same file.
std::optional<FileId> identityOf(const std::filesystem::path& name);
using platform::lookAtName;
using platform::NameLook;
using platform::namesDevice;

// A file that is only ever added to (the operation log), by several programs at once if need be.
// Closed by its destructor, also on failure.
class AppendFile final {
public:
    // Checks the name rule, then creates the file or, when it already exists, opens it for
    // appending. Whether it is new is decided atomically by the creating open (O_EXCL).
    explicit AppendFile(const std::filesystem::path& name);
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    AppendFile(AppendFile&&) = delete;
    AppendFile& operator=(AppendFile&&) = delete;

    // True when this object created the file.
    bool created() const noexcept { return m_created; }
    // Waits until no other writer holds the file, keeps it until close, and returns the file's
    // length: what a writer decides on under the lock stays true while it writes.
    std::uint64_t lock();
    // Appends every byte or none: a failed write cuts the file back to its length before the
    // call, then raises the write's error.
    void write(std::span<const std::uint8_t> bytes);
    // Closes now, reporting a failing close (some file systems report a lost write only there).
    void close();

private:
    std::filesystem::path m_name;
    platform::UniqueFd m_fd;
    bool m_created = false;
};

// Bytes that held a secret (a password file's content): in the secrets' arena, wiped as they go
// back, handed over whole by a move.
class SecretBytes final {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size)
        : m_bytes(size, SecretAllocator<std::uint8_t>(secretArena()))
    {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept = default;
    SecretBytes& operator=(SecretBytes&& other) noexcept = default;
    ~SecretBytes() = default;

    std::span<std::uint8_t> bytes() noexcept { return m_bytes; }
    std::span<const std::uint8_t> bytes() const noexcept { return m_bytes; }
    // Wipes the bytes from `size` on and forgets them; the memory stays until freed.
    void shrink(std::size_t size) noexcept;

private:
    SecretByteVector m_bytes;
};

// The most a password file may hold; /dev/zero or a runaway pipe is refused instead of filling
// the memory.
inline constexpr std::size_t kMostPasswordBytes = std::size_t{1} << 20U;

// Reads a password file to its end whatever its kind: a regular file, a pipe (`<(...)`,
// /dev/stdin), a named pipe (waiting for its writer) or a terminal (until end of input). More
// than `limit` bytes raise ERefused PasswordFileTooLong. A signal that sets `stop` while it
// waits raises ECancelled. Its rules for a password are core::readPassword's (password.h).
SecretBytes readPasswordFile(const std::filesystem::path& name,
                             std::size_t limit = kMostPasswordBytes,
                             const std::atomic<bool>* stop = nullptr);

} // namespace qandor::core
