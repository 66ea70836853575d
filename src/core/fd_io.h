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

} // namespace qandor::core::detail
