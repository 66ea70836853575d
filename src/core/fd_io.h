// Whole reads and writes on a descriptor, shared by the file services' handle classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace qandor::core::detail {

// Reads until `buffer` is full or the file ends (at `offset` when given, without moving the file
// position); returns the bytes read. EINTR is retried; a failure raises EInOutError for `name`.
std::size_t readFully(int fd, std::span<std::uint8_t> buffer, const std::filesystem::path& name,
                      std::optional<std::uint64_t> offset = std::nullopt);

// Writes every byte (at `offset` when given), continuing after short writes and EINTR; a failure
// raises EInOutError for `name`.
void writeFully(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& name,
                std::optional<std::uint64_t> offset = std::nullopt);

// A file under a temporary name beside its final one. Destroying it while it still holds that
// name closes and removes it, so a failure never leaves a stray or partial file behind.
class TemporaryFile final {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;

    // Takes charge of a file just created under `name`.
    void adopt(int fd, std::filesystem::path name) noexcept;
    int fd() const noexcept { return m_fd; }
    const std::filesystem::path& name() const noexcept { return m_name; }
    // Flushes to disk and closes; a failure raises EInOutError for `reportAs`.
    void flushAndClose(const std::filesystem::path& reportAs);
    // The file has been given its final name: nothing is left to remove.
    void keep() noexcept { m_name.clear(); }
    void discard() noexcept;

private:
    int m_fd = -1;
    std::filesystem::path m_name;
};

} // namespace qandor::core::detail
