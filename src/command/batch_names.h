// SPDX-License-Identifier: GPL-3.0-or-later
// What expansion, planning and the run of a batch share: names as planning compares them, the
// stop check, and a file system error in the user's words. Private to the command layer.
#pragma once

#include "core/errors/errors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_map>

namespace qandor::command::detail {

namespace fs = std::filesystem;

// Names as planning compares them: every name compared is in one normal form (absolute and
// lexically normal, or resolved), so the same text means the same name.
using Name = fs::path::string_type;

// Walking and planning a large tree take seconds: a stop acts at the next file, not at the end.
inline void throwIfStopped(const std::atomic<bool>* stop)
{
    if (stop != nullptr && stop->load()) {
        throw core::ECancelled();
    }
}

// A file system error as the user is told of it ("File access denied").
inline core::Fault systemFault(const std::error_code& error, const fs::path& name)
{
    return core::faultOf(core::ioErrorFromCode(error, name));
}

// A name as planning compares it, taken apart: its folder (an index into FolderNames) and its
// own name. Thousands of files share a folder, which is kept once.
struct NameKey {
    std::uint32_t folder = 0;
    Name name;
    bool operator==(const NameKey&) const = default;
    bool operator<(const NameKey& other) const
    {
        return folder != other.folder ? folder < other.folder : name < other.name;
    }
};

struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const noexcept
    {
        return std::hash<Name>{}(key.name) ^ (std::size_t{key.folder} * 0x9E3779B97F4A7C15U);
    }
};

// The folders' names of the keys, each held once.
class FolderNames final {
public:
    std::uint32_t index(const Name& folder)
    {
        return m_index.try_emplace(folder, static_cast<std::uint32_t>(m_index.size()))
            .first->second;
    }
    // A whole name's key.
    NameKey keyOf(const fs::path& whole)
    {
        return {index(whole.parent_path().native()), whole.filename().native()};
    }

private:
    std::unordered_map<Name, std::uint32_t> m_index;
};

} // namespace qandor::command::detail
