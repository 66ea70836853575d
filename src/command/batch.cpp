// SPDX-License-Identifier: GPL-3.0-or-later
// Several files in one command: expansion, planning and the run.
#include "command/batch.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/text.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qandor::command {

namespace fs = std::filesystem;

namespace {

// Names as planning compares them: every name compared is in one normal form (absolute and
// lexically normal, or resolved), so the same text means the same name.
using Name = fs::path::string_type;

// The missing folders a file's output needs. Until kept, the ones made are removed again when the
// object goes, deepest first, so a file that fails or is stopped leaves no empty folder either.
class MadeFolders final {
public:
    MadeFolders() = default;
    ~MadeFolders()
    {
        for (const fs::path& folder : m_made) {
            // Only an empty folder goes: one that now holds anything (another job's file, say)
            // stays, and that refusal is the point, not an error.
            std::error_code notEmpty;
            fs::remove(folder, notEmpty);
        }
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    void make(const fs::path& folder)
    {
        std::error_code missing;
        // Most files go to a folder that is already there: one look.
        if (fs::is_directory(fs::symlink_status(folder, missing))) {
            return;
        }
        fs::path at = folder;
        while (fs::symlink_status(at, missing).type() == fs::file_type::not_found) {
            // A root is its own parent: a drive that is not there ("X:\", a removed stick, a
            // network drive gone) ends the walk up, since nothing can be made on it.
            if (!at.has_relative_path()) {
                throw core::EInOutError(core::io::kInvalidFilename);
            }
            m_made.push_back(at);
            at = at.parent_path();
            if (at.empty()) {
                break;
            }
        }
        fs::create_directories(folder);
    }
    void keep() noexcept { m_made.clear(); }

private:
    std::vector<fs::path> m_made;
};

// Walking and planning a large tree take seconds: a stop acts at the next file, not at the end.
void throwIfStopped(const std::atomic<bool>* stop)
{
    if (stop != nullptr && stop->load()) {
        throw core::ECancelled();
    }
}

std::function<void(const fs::path&)>& walkSeam()
{
    static std::function<void(const fs::path&)> seam;
    return seam;
}

// A file system error as the user is told of it ("File access denied").
core::Fault systemFault(const std::error_code& error, const fs::path& name)
{
    return core::faultOf(core::ioErrorFromCode(error, name));
}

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
        if (walkSeam()) {
            walkSeam()(entry);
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

// The folder a planned file's output goes to, and the prefix its name takes; or, for a file
// named on its own, the output's whole name.
struct PlannedDestination {
    fs::path folder;
    fs::path::string_type prefix;
    bool whole = false; // `folder` is the whole name
};

fs::path PlannedFile::destination() const
{
    if (!m_destination) {
        return {};
    }
    if (m_destination->whole) {
        return m_destination->folder;
    }
    return m_destination->folder / (m_destination->prefix + source.name());
}

void setWalkSeam(std::function<void(const fs::path&)> seam)
{
    walkSeam() = std::move(seam);
}

Expansion expandSources(const std::vector<fs::path>& given, const std::vector<fs::path>& outputs,
                        const std::atomic<bool>* stop)
{
    Expansion result;
    Collected collected(result, given.size() == 1);
    for (const fs::path& name : given) {
        throwIfStopped(stop);
        const fs::path full = core::absoluteName(name);
        std::error_code error;
        // A folder named by the user is taken even through a link: it was asked for.
        if (fs::is_directory(fs::status(full, error))) {
            walk({full, name, outputs, stop}, {}, collected, result.failures);
        } else {
            collected.add(SourceFile(full, name, full.filename()), {});
        }
    }
    result.files.shrink_to_fit();
    return result;
}

std::string outputPrefix(core::Direction direction)
{
    return direction == core::Direction::Encrypt ? "E_" : "D_";
}

namespace {

// Names as planning compares them: through links, so a destination reached through one is found.
// Thousands of files share a few folders, and resolving a folder costs a look at each part of
// its path: each folder is resolved once.
class Resolver final {
public:
    // `mayBeLink` false: the caller has just seen that no link has the name (nothing has it).
    NameKey operator()(const fs::path& name, bool mayBeLink = true)
    {
        std::error_code error;
        if (!name.has_parent_path() ||
            (mayBeLink && fs::is_symlink(fs::symlink_status(name, error)))) {
            return m_names.keyOf(whole(name));
        }
        const fs::path parent = name.parent_path();
        auto found = m_folders.find(parent.native());
        if (found == m_folders.end()) {
            found = m_folders.emplace(parent.native(), m_names.index(whole(parent).native())).first;
        }
        return {found->second, name.filename().native()};
    }

private:
    static fs::path whole(const fs::path& name)
    {
        std::error_code error;
        fs::path resolved = fs::weakly_canonical(name, error);
        return error ? name.lexically_normal() : resolved;
    }

    FolderNames m_names;
    std::unordered_map<Name, std::uint32_t> m_folders; // a folder as named: its resolved key
};

// The output's folder and name; `placement` holds absolute names. Files of one source folder go
// to one output folder, held once (`made` keeps the last one).
struct DestinationFolders {
    const SourceFolder* source = nullptr;
    std::shared_ptr<const PlannedDestination> destination;
};

void placeDestination(PlannedFile& file, const std::string& prefix, const Placement& placement,
                      DestinationFolders& made)
{
    const SourceFile& source = file.source;
    if (placement.output) {
        file.setDestination(std::make_shared<const PlannedDestination>(
            PlannedDestination{*placement.output, Name(), true}));
        return;
    }
    // Built as a path: on Windows a name is UTF-16, and the prefix joins it as such.
    const fs::path prefixName = prefix;
    if (source.name().empty()) {
        fs::path name = prefixName;
        name += source.relative().filename();
        const fs::path folder = placement.into ? *placement.into / source.relative().parent_path()
                                               : source.path().parent_path();
        file.setDestination(std::make_shared<const PlannedDestination>(
            PlannedDestination{folder / name, Name(), true}));
        return;
    }
    if (made.source != &source.folder()) {
        made.source = &source.folder();
        made.destination = std::make_shared<const PlannedDestination>(PlannedDestination{
            placement.into ? *placement.into / source.folder().relative : source.folder().path,
            prefixName.native(), false});
    }
    file.setDestination(made.destination);
}

// The longest name one folder takes: 255 units on NTFS, 255 bytes on ext4.
constexpr std::size_t kMostNameUnits = 255;

// What has the destination's name now, and the refusal it calls for on its own, if any (unless
// `refuse` is false: the routine then meets it with its own error).
void lookAtDestination(PlannedFile& file, const fs::path& destination, bool refuse)
{
    std::error_code error;
    // No file system of Linux or Windows takes a name of more than 255 units; Windows answers
    // one with "not found", which would blame the source.
    if (refuse && core::utf16Units(destination.filename()) > kMostNameUnits) {
        error = std::make_error_code(std::errc::filename_too_long);
    }
    const fs::file_status own = error ? fs::file_status() : fs::symlink_status(destination, error);
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory && refuse) {
        file.refusal = error == std::errc::filename_too_long
                           ? core::ErrorCode::DestinationNameTooLong
                           : systemFault(error, destination);
        file.refusalCause = std::make_exception_ptr(core::ioErrorFromCode(error, destination));
        return;
    }
    file.exists = !error && own.type() != fs::file_type::not_found;
    if (!file.exists) {
        return; // nothing to replace, and no input can be a file that is not there
    }
    if (refuse && fs::is_directory(fs::status(destination, error))) {
        file.refusal = core::ErrorCode::DestinationIsAFolder;
        file.refusalCause = std::make_exception_ptr(
            core::ioErrorFromCode(std::make_error_code(std::errc::is_a_directory), destination));
        return;
    }
    try {
        file.replaces = core::replacedFileId(destination);
    } catch (const core::EInOutError&) {
        // Reported when the file runs, by the step that meets it.
    }
}

// Every source's planned file, its destination looked at once; and the destinations' names as
// planning compares them.
struct Looked {
    std::vector<PlannedFile> files;
    std::vector<NameKey> resolved;
};

Looked lookAtDestinations(const std::vector<SourceFile>& given, const std::string& prefix,
                          const Placement& placement, Resolver& resolvedName,
                          const std::atomic<bool>* stop)
{
    // Made absolute once, not for each file.
    Placement absolute = placement;
    if (placement.into) {
        absolute.into = core::absoluteName(*placement.into);
    }
    if (placement.chosen) {
        absolute.output = placement.chosen;
    }
    if (absolute.output) {
        absolute.output = core::absoluteName(*absolute.output);
    }
    Looked looked;
    looked.files.reserve(given.size());
    looked.resolved.reserve(given.size());
    DestinationFolders made;
    for (const SourceFile& source : given) {
        throwIfStopped(stop);
        PlannedFile file;
        file.source = source;
        placeDestination(file, prefix, absolute, made);
        file.makeFolders = !placement.chosen;
        const fs::path destination = file.destination();
        lookAtDestination(file, destination, !placement.chosen);
        looked.resolved.push_back(resolvedName(destination, file.exists));
        looked.files.push_back(std::move(file));
    }
    return looked;
}

// A set of names held as a sorted list: a name costs its key and nothing more.
class SortedNames final {
public:
    explicit SortedNames(std::vector<NameKey> names) : m_names(std::move(names))
    {
        std::sort(m_names.begin(), m_names.end());
        m_names.shrink_to_fit();
    }
    bool contains(const NameKey& name) const
    {
        return std::binary_search(m_names.begin(), m_names.end(), name);
    }

private:
    std::vector<NameKey> m_names;
};

// Names held elsewhere, looked up through a sorted list of their places.
class SortedPlaces final {
public:
    explicit SortedPlaces(const std::vector<NameKey>& names) : m_names(names)
    {
        m_order.resize(names.size());
        for (std::size_t i = 0; i < m_order.size(); ++i) {
            m_order[i] = static_cast<std::uint32_t>(i);
        }
        std::sort(m_order.begin(), m_order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return m_names[a] < m_names[b]; });
    }
    bool contains(const NameKey& name) const
    {
        const auto at = std::lower_bound(
            m_order.begin(), m_order.end(), name,
            [&](std::uint32_t place, const NameKey& wanted) { return m_names[place] < wanted; });
        return at != m_order.end() && m_names[*at] == name;
    }

private:
    const std::vector<NameKey>& m_names;
    std::vector<std::uint32_t> m_order;
};

// The planned files whose source is no earlier output: a source that another source's output
// would replace is that output, not a file to process. An output named by the user is no earlier
// output (`outputNamed`): naming the source itself is refused later, not taken as a rerun. The
// files are kept in place, in their order.
struct Kept {
    std::vector<PlannedFile> plan;
    std::vector<NameKey> resolved; // each planned destination's name as compared
    SortedNames sourceNames;
};

Kept withoutOutputs(Looked looked, bool outputNamed, Resolver& resolvedName,
                    const std::atomic<bool>* stop)
{
    std::vector<NameKey> sourceNames;
    sourceNames.reserve(looked.files.size());
    std::vector<bool> isOutput(looked.files.size(), false);
    {
        const std::vector<NameKey> none;
        const SortedPlaces outputNames(outputNamed ? none : looked.resolved);
        for (std::size_t i = 0; i < looked.files.size(); ++i) {
            throwIfStopped(stop);
            const SourceFile& source = looked.files[i].source;
            NameKey name = resolvedName(source.path(), source.mayBeLink);
            isOutput[i] = outputNames.contains(name);
            if (!isOutput[i]) {
                sourceNames.push_back(std::move(name));
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < looked.files.size(); ++i) {
        if (!isOutput[i]) {
            if (kept != i) {
                looked.files[kept] = std::move(looked.files[i]);
                looked.resolved[kept] = std::move(looked.resolved[i]);
            }
            ++kept;
        }
    }
    looked.files.resize(kept);
    looked.files.shrink_to_fit();
    looked.resolved.resize(kept);
    return {std::move(looked.files), std::move(looked.resolved),
            SortedNames(std::move(sourceNames))};
}

// The source's length as the walk saw it, or as it is now (0 when unknown).
std::uint64_t plannedSize(const SourceFile& source)
{
    if (source.size) {
        return *source.size;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(source.path(), error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

struct FileIdHash {
    std::size_t operator()(const core::FileId& id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.index) ^ (id.device * 0x9E3779B97F4A7C15U) ^ id.born;
    }
};
using FileIds = std::unordered_set<core::FileId, FileIdHash>;

// The identities of the batch's sources, looked up once, and only when an existing destination
// needs them: it may be a source under another name (a hard link, or on a case-insensitive folder
// a name that differs only in case).
class SourceIds final {
public:
    SourceIds(const std::vector<PlannedFile>& plan, const std::atomic<bool>* stop)
        : m_plan(plan), m_stop(stop)
    {}

    bool contains(const core::FileId& id)
    {
        if (!m_looked) {
            m_looked = true;
            for (const PlannedFile& file : m_plan) {
                throwIfStopped(m_stop);
                if (const std::optional<core::FileId> found =
                        core::identityOf(file.source.path())) {
                    m_ids.insert(*found);
                }
            }
        }
        return m_ids.contains(id);
    }

private:
    const std::vector<PlannedFile>& m_plan;
    const std::atomic<bool>* m_stop;
    bool m_looked = false;
    FileIds m_ids;
};

// Another source of the batch: by name, or as the same file under another name (which only a
// destination that exists can be).
bool isBatchSource(const PlannedFile& file, const fs::path& destination, const NameKey& resolved,
                   const SortedNames& sourceNames, SourceIds& sourceIds)
{
    if (sourceNames.contains(resolved)) {
        return true;
    }
    if (!file.exists) {
        return false;
    }
    const std::optional<core::FileId> id = core::identityOf(destination);
    return id && sourceIds.contains(*id);
}

// For each planned file, whether an earlier one that planning has not already refused has the
// same destination's name: found by sorting, not by a set of every name.
std::vector<bool> takenBefore(const Kept& kept)
{
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < kept.plan.size(); ++i) {
        if (!kept.plan[i].refusal) {
            order.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return kept.resolved[a] < kept.resolved[b];
    });
    std::vector<bool> taken(kept.plan.size(), false);
    for (std::size_t at = 1; at < order.size(); ++at) {
        if (kept.resolved[order[at]] == kept.resolved[order[at - 1]]) {
            taken[order[at]] = true;
        }
    }
    return taken;
}

} // namespace

std::vector<PlannedFile> planOutputs(const std::vector<SourceFile>& given,
                                     core::Direction direction, const Placement& placement,
                                     const fs::path& keyFile,
                                     const std::optional<fs::path>& logFile,
                                     const std::atomic<bool>* stop)
{
    assert((!placement.output && !placement.chosen) || given.size() <= 1);
    Resolver resolvedName;
    Kept kept = withoutOutputs(
        lookAtDestinations(given, outputPrefix(direction), placement, resolvedName, stop),
        placement.output.has_value() || placement.chosen.has_value(), resolvedName, stop);
    std::vector<PlannedFile>& plan = kept.plan;
    const std::vector<bool> taken = takenBefore(kept);
    SourceIds sourceIds(plan, stop);
    FileIds replaced; // files already there that an output would replace
    for (std::size_t i = 0; i < plan.size(); ++i) {
        throwIfStopped(stop);
        PlannedFile& file = plan[i];
        file.size = plannedSize(file.source);
        if (file.refusal) {
            continue;
        }
        // The same file under two names (names that differ only in case, on such a file
        // system) is one destination too.
        const bool replacedBefore = file.replaces && !replaced.insert(*file.replaces).second;
        const bool twice = taken[i] || replacedBefore;
        if (twice) {
            file.refusal = core::ErrorCode::SameDestinationTwice;
        } else {
            try {
                // A name that nothing has is no source, key or log: no need to look again.
                const fs::path destination = file.destination();
                if (file.exists) {
                    refuseDestination(file.source.path(), destination, keyFile, logFile);
                }
                if (isBatchSource(file, destination, kept.resolved[i], kept.sourceNames,
                                  sourceIds)) {
                    file.refusal = core::ErrorCode::DestinationIsABatchSource;
                }
            } catch (const core::ERefused& refused) {
                file.refusal = refused.code();
                file.refusalCause = std::current_exception();
            }
        }
    }
    return plan;
}

namespace {

// The bytes of the files that will run, for the percentage over the whole batch.
std::uint64_t plannedBytes(const std::vector<PlannedFile>& plan)
{
    std::uint64_t total = 0;
    for (const PlannedFile& file : plan) {
        if (!file.refusal) {
            total += file.size;
        }
    }
    return total;
}

// One planned file through the session: its folder, its log entry, its routine. `fileProgress`
// hears the bytes done of this file. Returns its failure, if any; a stop ends it with ECancelled.
std::optional<Failure> runOne(Session& session, const PlannedFile& file,
                              const BatchOptions& options,
                              const std::function<void(std::uint64_t, std::uint64_t)>& fileProgress)
{
    const auto failed = [&](core::Fault error) {
        return Failure{file.source.shown(), std::move(error), std::current_exception()};
    };
    try {
        // Made now, while the file runs: a plan keeps a file's names in pieces.
        const fs::path destination = file.destination();
        fileProgress(0, file.size);
        MadeFolders folders;
        if (file.makeFolders) {
            folders.make(destination.parent_path());
        }
        core::CipherOptions cipher;
        cipher.threads = options.threads;
        cipher.stop = options.stop;
        cipher.replace = {true, file.replaces};
        cipher.flushNew = options.flushNew;
        cipher.progress = [&](std::uint64_t done, std::uint64_t total) {
            fileProgress(done, total);
            // A stop asked for after the last buffer still wins: the file is not committed.
            if (options.stop != nullptr && options.stop->load()) {
                throw core::ECancelled();
            }
        };
        try {
            session.process(file.source.path(), destination, cipher);
        } catch (const core::EInOutError& error) {
            // The folder made or found for it went while the file was written: say so, not
            // "Invalid filename" (the cause keeps the routine's own error).
            std::error_code gone;
            if (!fs::is_directory(destination.parent_path(), gone)) {
                return failed(core::ErrorCode::DestinationFolderGone);
            }
            return failed(core::faultOf(error));
        }
        folders.keep();
        return std::nullopt;
    } catch (const core::ECancelled&) {
        throw;
    } catch (const fs::filesystem_error& error) {
        return failed(systemFault(error.code(), error.path1()));
    } catch (const std::exception& error) {
        return failed(core::faultOf(error));
    }
}

} // namespace

BatchResult runBatch(Session& session, const std::vector<PlannedFile>& plan,
                     const BatchOptions& options)
{
    BatchResult result;
    // Every new output gets 0666 less the umask: asked once for the batch, not for each file.
    const core::platform::UmaskSnapshot umask;
    const bool anyToRun = std::any_of(plan.begin(), plan.end(),
                                      [](const PlannedFile& file) { return !file.refusal; });
    if (anyToRun) {
        session.loadKey();
    }
    BatchProgress progress;
    progress.count = plan.size();
    progress.total = plannedBytes(plan);
    std::uint64_t finished = 0; // bytes of the files before the one under way
    const auto fileProgress = [&](std::uint64_t done, std::uint64_t total) {
        progress.fileDone = done;
        progress.fileTotal = total;
        progress.done = std::min(progress.total, finished + progress.fileDone);
        if (options.progress) {
            options.progress(progress);
        }
    };
    const auto ended = [&](const PlannedFile& file, const std::optional<Failure>& failure) {
        if (failure) {
            result.failures.push_back(*failure);
        }
        if (options.fileEnded) {
            options.fileEnded(file, failure);
        }
    };

    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedFile& file = plan[i];
        if (options.stop != nullptr && options.stop->load()) {
            result.stopped = true;
            break;
        }
        if (file.refusal) {
            ended(file, Failure{file.source.shown(), *file.refusal, file.refusalCause});
            continue;
        }
        progress.index = i;
        progress.file = &file;
        std::optional<Failure> failure;
        try {
            failure = runOne(session, file, options, fileProgress);
        } catch (const core::ECancelled&) {
            result.stopped = true;
            break;
        }
        if (!failure) {
            ++result.written;
        }
        finished += file.size;
        progress.fileDone = 0;
        ended(file, failure);
    }
    return result;
}

} // namespace qandor::command
