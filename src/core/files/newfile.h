// SPDX-License-Identifier: GPL-3.0-or-later
// A new file that never replaces anything: written aside, then given its name only if it is free.
#pragma once

#include "core/files/platform_files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace qandor::core {

// The bytes go to a temporary file in the folder of the final name, as the destination writer's
// do: unnamed where the file system can, else hidden; readable only by its owner from the start
// (mode 0600; on Windows an access list for the user alone). publish() gives it the name
// atomically and only if nothing has it, even something that appeared while writing; the file
// stays its owner's alone. Destroying an unpublished file removes the temporary
// file, so a failure leaves neither a partial file nor a stray one.
class NewFile final {
public:
    // Refuses a name already taken by a file, folder, link or anything else (ERefused NameTaken),
    // checks the name rule, then creates the temporary file; raises EInOutError when it cannot.
    // `temporary` is a test seam.
    explicit NewFile(const std::filesystem::path& name,
                     TemporaryKind temporary = TemporaryKind::Unnamed);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile(NewFile&&) = delete;
    NewFile& operator=(NewFile&&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Flushes to disk, then claims the name; ERefused NameTaken if someone took it first.
    // `how` matters only for a named temporary file.
    void publish(Publishing how = Publishing::RenameNoReplace);
    // The temporary file's hidden name; empty while it has none.
    std::filesystem::path temporaryName() const;

private:
    std::filesystem::path m_name;
    platform::TemporaryFile m_file;
};

} // namespace qandor::core
