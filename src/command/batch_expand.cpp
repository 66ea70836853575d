// SPDX-License-Identifier: GPL-3.0-or-later
// Which files a selection stands for: folders walked, each file taken once.
#include "command/batch.h"
#include "command/batch_names.h"
#include "core/files/files.h"
#include "core/text/paths.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qandor::command {

namespace fs = std::filesystem;
using detail::FolderNames;
using detail::Name;
using detail::NameKey;
using detail::NameKeyHash;
using detail::systemFault;
using detail::throwIfStopped;

namespace {

// Qandor's own temporary files: ".qandor-" 16 hex digits ".tmp".
bool isOwnTemporary(const fs::path& name)
{
    const std::string text = name.filename().string();
    return text.size() == 28 && text.starts_with(".qandor-") && text.ends_with(".tmp") &&
           std::all_of(text.begin() + 8, text.end() - 4,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isOneOf(const fs::path& folder, const std::vector<fs::path>& folders)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&](const fs::path& other) { return core::sameFile(folder, other); });
}

// The files a selection stands for, each taken once, however often it is named.
class Collected final {
public:
    // A single name given: one walk lists each file once, and nothing need be remembered.
    Collected(Expansion& result, bool once) : m_result(result), m_once(once) {}

    void add(SourceFile file, const fs::path& folderNormal)
    {
        if (m_once) {
            m_result.files.push_back(std::move(file));
            return;
        }
        NameKey key;
        if (file.name().empty()) {
            key = m_folders.keyOf(file.path().lexically_normal());
        } else {
            key = {m_folders.index(folderNormal.native()), file.name()};
        }
        if (m_seen.insert(std::move(key)).second) {
            m_result.files.push_back(std::move(file));
        }
    }

private:
    Expansion& m_result;
    bool m_once;
    FolderNames m_folders;
    std::unordered_set<NameKey, NameKeyHash> m_seen;
};

// The folder named by the user that a walk goes through.
struct WalkRoot {
    fs::path full;  // absolute
    fs::path shown; // as named
    const std::vector<fs::path>& outputs;
    const std::atomic<bool>* stop;
    const NameWatch& looking;
};

// What a name the walk listed is, by one look; nullopt when it cannot be taken, and then
// `failures` has its line. Every name listed is the user's file until shown otherwise: one that
// cannot be looked at fails with its cause, and even one gone meanwhile gets its line, since the
// user may count on it.
std::optional<core::NameLook> lookAtEntry(const fs::path& entry, const fs::path& below,
                                          const fs::path& shownFolder,
                                          std::vector<Failure>& failures)
{
    const auto fail = [&](const fs::path& shown, const core::EInOutError& error) {
        failures.push_back({shown, core::faultOf(error), std::make_exception_ptr(error)});
        return std::nullopt;
    };
    // A name with a colon ("c:olon" in a Linux folder seen through a drive letter) reads on
    // Windows as a name on a drive, and the library's join gives it that drive instead of this
    // folder: no file of this folder could be opened by it.
    if (!entry.is_absolute()) {
        fs::path shown = below.empty() ? shownFolder : shownFolder / below;
        shown += fs::path::preferred_separator;
        shown += entry.native();
        return fail(shown, core::EInOutError(core::io::kInvalidFilename));
    }
    const fs::path name = below / entry.filename();
    std::optional<core::NameLook> own;
    try {
        own = core::lookAtName(entry);
    } catch (const core::EInOutError& cannotLook) {
        return fail(shownFolder / name, cannotLook);
    }
    // Another run's partial file comes and goes; it was never the user's.
    if (!own && !isOwnTemporary(name)) {
        return fail(shownFolder / name, core::EInOutError(core::io::kFileNotFound));
    }
    return own;
}

// Every regular file below `root` (links to files included, links to folders not followed), in
// name order, with its path below it; `failures` gets the folders that cannot be read and the
// names listed that cannot be looked at, or went before they could be. Only the names of a
// folder's entries are held while it is walked, not their whole paths.
void walk(const WalkRoot& root, const fs::path& below, Collected& found,
          std::vector<Failure>& failures)
{
    const fs::path here = below.empty() ? root.full : root.full / below;
    std::error_code error;
    fs::directory_iterator it(here, error);
    if (error) {
        failures.push_back({root.shown / below, systemFault(error, here), nullptr});
        return;
    }
    std::vector<Name> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        throwIfStopped(root.stop);
        entries.push_back(it->path().filename().native());
    }
    if (error) {
        failures.push_back({root.shown / below, systemFault(error, here), nullptr});
        return;
    }
    it = fs::directory_iterator();
    entries.shrink_to_fit();
    // By name: the entries share their folder, so their whole names sort as their own names do.
    std::sort(entries.begin(), entries.end());
    const auto folder = std::make_shared<const SourceFolder>(
        SourceFolder{here, below.empty() ? root.shown : root.shown / below, below});
    // As a name of this folder is compared when it is named on its own: normal, no final slash.
    fs::path normal = here.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    for (Name& leaf : entries) {
        throwIfStopped(root.stop);
        const fs::path entry = here / leaf;
        if (root.looking) {
            root.looking(entry);
        }
        const std::optional<core::NameLook> own = lookAtEntry(entry, below, root.shown, failures);
        if (!own) {
            continue;
        }
        const fs::path name = below / entry.filename();
        if (own->type == fs::file_type::directory) {
            if (!isOneOf(entry, root.outputs)) {
                walk(root, name, found, failures);
            }
        } else if (isOwnTemporary(name)) {
            continue;
        } else if (own->type == fs::file_type::regular) {
            found.add(SourceFile(folder, std::move(leaf), false, own->size), normal);
        } else if (own->type == fs::file_type::symlink) {
            const fs::file_status target = fs::status(entry, error);
            if (fs::is_regular_file(target)) {
                found.add(SourceFile(folder, std::move(leaf), true, std::nullopt), normal);
            } else if (error && error != std::errc::no_such_file_or_directory) {
                // A link into a folder that cannot be entered may well lead to a file.
                failures.push_back({root.shown / name, systemFault(error, entry),
                                    std::make_exception_ptr(core::ioErrorFromCode(error, entry))});
            }
            error.clear();
        }
        // Links to folders, dangling links, devices, pipes and sockets are not files to process.
    }
}

} // namespace

SourceFile::SourceFile(const fs::path& path, const fs::path& shown, const fs::path& relative,
                       bool linkPossible, std::optional<std::uint64_t> length)
    : mayBeLink(linkPossible), size(length),
      m_folder(std::make_shared<const SourceFolder>(SourceFolder{path, shown, relative}))
{}

SourceFile::SourceFile(std::shared_ptr<const SourceFolder> folder, fs::path::string_type name,
                       bool linkPossible, std::optional<std::uint64_t> length)
    : mayBeLink(linkPossible), size(length), m_folder(std::move(folder)), m_name(std::move(name))
{}

fs::path SourceFile::path() const
{
    return m_name.empty() ? m_folder->path : m_folder->path / m_name;
}

fs::path SourceFile::shown() const
{
    return m_name.empty() ? m_folder->shown : m_folder->shown / m_name;
}

fs::path SourceFile::relative() const
{
    return m_name.empty() ? m_folder->relative : m_folder->relative / m_name;
}

Expansion expandSources(const std::vector<fs::path>& given, const std::vector<fs::path>& outputs,
                        const std::atomic<bool>* stop, const NameWatch& looking)
{
    Expansion result;
    Collected collected(result, given.size() == 1);
    for (const fs::path& name : given) {
        throwIfStopped(stop);
        const fs::path full = core::absoluteName(name);
        std::error_code error;
        // A folder named by the user is taken even through a link: it was asked for.
        if (fs::is_directory(fs::status(full, error))) {
            walk({full, name, outputs, stop, looking}, {}, collected, result.failures);
        } else {
            collected.add(SourceFile(full, name, full.filename()), {});
        }
    }
    result.files.shrink_to_fit();
    return result;
}

} // namespace qandor::command
