// A new file that never replaces anything: written aside, then given its name only if it is free.
#pragma once

#include "core/fd_io.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace qandor::core {

// Refusal text when the chosen name is already taken (by a file, folder, link or anything else).
inline constexpr const char* kNameTaken = "A file with that name already exists";

// How publish() claims the final name. The link route exists for kernels and file systems that
// lack renameat2's RENAME_NOREPLACE; tests pick it to exercise it.
enum class Publishing { RenameNoReplace, LinkThenUnlink };

// The bytes go to a temporary file (mode 0600, readable only by its owner) in the folder of the
// final name; publish() gives it that name atomically and only if no file holds it, even one that
// appeared while writing. Destroying an unpublished file removes the temporary file, so a failure
// leaves neither a partial file nor a stray temporary one.
class NewFile final {
public:
    // Refuses a name already taken (ERefused with kNameTaken), checks the name rule, then creates
    // the temporary file; raises EInOutError when it cannot.
    explicit NewFile(const std::filesystem::path& name);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile(NewFile&&) = delete;
    NewFile& operator=(NewFile&&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Flushes to disk, then claims the name; ERefused with kNameTaken if someone took it first.
    void publish(Publishing how = Publishing::RenameNoReplace);
    const std::filesystem::path& temporaryName() const noexcept { return m_file.name(); }

private:
    std::filesystem::path m_name;
    detail::TemporaryFile m_file;
};

} // namespace qandor::core
