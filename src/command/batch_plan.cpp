// SPDX-License-Identifier: GPL-3.0-or-later
// Where each file of a batch goes, and which outputs are refused before anything is written.
#include "command/batch.h"
#include "command/batch_names.h"
#include "core/files/files.h"
#include "core/text/paths.h"
#include "core/text/text.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qandor::command {

namespace fs = std::filesystem;
using detail::FolderNames;
using detail::Name;
using detail::NameKey;
using detail::systemFault;
using detail::throwIfStopped;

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

} // namespace qandor::command
