// File services: RAII handles over the system's calls, raising EInOutError on every failure.
#pragma once

#include "core/fd_io.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace qandor::core {

// An existing file opened for reading only. Closed by its destructor, also on failure.
class InputFile final {
public:
    // Checks the name rule, then opens; raises "File not found", "File access denied", ...
    explicit InputFile(const std::filesystem::path& name);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;

    // Reads up to buffer.size() bytes (fewer only at the end of the file); 0 at the end.
    std::size_t read(std::span<std::uint8_t> buffer);
    // Reads exactly buffer.size() bytes or raises "Read beyond end of file".
    void readRecord(std::span<std::uint8_t> buffer);
    // Reads up to buffer.size() bytes at `offset` without moving the file position.
    std::size_t readAt(std::span<std::uint8_t> buffer, std::uint64_t offset);
    std::uint64_t size() const;
    const std::filesystem::path& name() const noexcept { return m_name; }

private:
    std::filesystem::path m_name;
    int m_fd = -1;
};

// A destination written safely: the bytes go to a temporary file beside it, which replaces the
// destination only in commit(). Destroying an uncommitted output removes the temporary file, so a
// failure never leaves a partial file and never harms a file that already had the name.
class OutputFile final {
public:
    // Checks the name rule and the destination (a folder, a non-regular file or a file the user
    // may not write is refused with "File access denied"), then creates the temporary file.
    explicit OutputFile(const std::filesystem::path& destination);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Writes at `offset` without moving the file position (for writers that fill out of order).
    void writeAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
    // Flushes to disk and renames the temporary file over the destination.
    void commit();
    const std::filesystem::path& temporaryName() const noexcept { return m_file.name(); }

private:
    std::filesystem::path m_destination; // the file that gets replaced (a link's target)
    detail::TemporaryFile m_file;
};

// True when both names lead to the same existing file (device and inode, so links count).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// A file that is only ever added to (the operation log). Closed by its destructor, also on
// failure.
class AppendFile final {
public:
    // Checks the name rule, then creates the file or, when it already exists, opens it for
    // appending. Whether it is new is decided atomically by the creating open (O_EXCL), so two
    // programs starting the same log never both take it for new.
    explicit AppendFile(const std::filesystem::path& name);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    AppendFile(AppendFile&&) = delete;
    AppendFile& operator=(AppendFile&&) = delete;

    // True when this object created the file.
    bool created() const noexcept { return m_created; }
    // Appends every byte: one system call when the system takes them all, so concurrent writers
    // do not interleave inside it.
    void write(std::span<const std::uint8_t> bytes);
    // Closes now, reporting a failing close (some file systems report a lost write only there).
    void close();

private:
    std::filesystem::path m_name;
    int m_fd = -1;
    bool m_created = false;
};

} // namespace qandor::core
