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

// Names as planning compares them, whole: every name compared is in one normal form (absolute
// and lexically normal, or resolved), so the same text means the same name.
using Name = fs::path::string_type;
using Names = std::unordered_set<Name>;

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

// A file system error as the user is told of it ("File access denied").
core::Fault systemFault(const std::error_code& error, const fs::path& name)
{
    return core::faultOf(core::ioErrorFromCode(error, name));
}

// Every regular file below `folder` (links to files included, links to folders not followed),
// as paths relative to it, in name order; `failures` gets the folders that cannot be read and
// the names listed that cannot be looked at, or went before they could be.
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

// A file found below a folder: its path below it, and whether that name is a link.
struct Found {
    fs::path relative;
    bool link = false;
    std::optional<std::uint64_t> size = std::nullopt; // a plain file's length
};

// What a name the walk listed is, by one look; nullopt when it cannot be taken, and then
// `failures` has its line. Every name listed is the user's file until shown otherwise: one that
// cannot be looked at fails with its cause, and even one gone meanwhile gets its line, since the
// user may count on it.
std::optional<core::NameLook> lookAtEntry(const fs::directory_entry& entry, const fs::path& below,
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
    if (!entry.path().is_absolute()) {
        fs::path shown = below.empty() ? shownFolder : shownFolder / below;
        shown += fs::path::preferred_separator;
        shown += entry.path().native();
        return fail(shown, core::EInOutError(core::io::kInvalidFilename));
    }
    const fs::path name = below / entry.path().filename();
    std::optional<core::NameLook> own;
    try {
        own = core::lookAtName(entry.path());
    } catch (const core::EInOutError& cannotLook) {
        return fail(shownFolder / name, cannotLook);
    }
    // Another run's partial file comes and goes; it was never the user's.
    if (!own && !isOwnTemporary(name)) {
        return fail(shownFolder / name, core::EInOutError(core::io::kFileNotFound));
    }
    return own;
}

void walk(const fs::path& folder, const fs::path& below, const fs::path& shownFolder,
          const std::vector<fs::path>& outputs, std::vector<Found>& found,
          std::vector<Failure>& failures)
{
    std::error_code error;
    fs::directory_iterator it(folder / below, error);
    if (error) {
        failures.push_back({shownFolder / below, systemFault(error, folder / below), nullptr});
        return;
    }
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        entries.push_back(*it);
    }
    if (error) {
        failures.push_back({shownFolder / below, systemFault(error, folder / below), nullptr});
        return;
    }
    // By name: the entries share their folder, so their whole names sort as their own names do,
    // and no name is taken apart to compare it.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().native() < b.path().native(); });
    for (const fs::directory_entry& entry : entries) {
        const std::optional<core::NameLook> own = lookAtEntry(entry, below, shownFolder, failures);
        if (!own) {
            continue;
        }
        const fs::path name = below / entry.path().filename();
        if (own->type == fs::file_type::directory) {
            if (!isOneOf(entry.path(), outputs)) {
                walk(folder, name, shownFolder, outputs, found, failures);
            }
        } else if (isOwnTemporary(name)) {
            continue;
        } else if (own->type == fs::file_type::regular) {
            found.push_back({name, false, own->size});
        } else if (own->type == fs::file_type::symlink) {
            const fs::file_status target = entry.status(error);
            if (fs::is_regular_file(target)) {
                found.push_back({name, true, std::nullopt});
            } else if (error && error != std::errc::no_such_file_or_directory) {
                // A link into a folder that cannot be entered may well lead to a file.
                failures.push_back(
                    {shownFolder / name, systemFault(error, entry.path()),
                     std::make_exception_ptr(core::ioErrorFromCode(error, entry.path()))});
            }
            error.clear();
        }
        // Links to folders, dangling links, devices, pipes and sockets are not files to process.
    }
}

} // namespace

Expansion expandSources(const std::vector<fs::path>& given, const std::vector<fs::path>& outputs)
{
    Expansion result;
    Names seen;
    const auto add = [&](SourceFile file) {
        if (seen.insert(file.path.lexically_normal().native()).second) {
            result.files.push_back(std::move(file));
        }
    };
    for (const fs::path& name : given) {
        const fs::path full = core::absoluteName(name);
        std::error_code error;
        // A folder named by the user is taken even through a link: it was asked for.
        if (fs::is_directory(fs::status(full, error))) {
            std::vector<Found> found;
            walk(full, {}, name, outputs, found, result.failures);
            for (const Found& file : found) {
                add({full / file.relative, name / file.relative, file.relative, file.link,
                     file.size});
            }
        } else {
            add({full, name, full.filename()});
        }
    }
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
    // Kept as text: only compared, and a path would take it apart into its parts.
    Name operator()(const fs::path& name, bool mayBeLink = true)
    {
        std::error_code error;
        if (!name.has_parent_path() ||
            (mayBeLink && fs::is_symlink(fs::symlink_status(name, error)))) {
            return whole(name);
        }
        const fs::path parent = name.parent_path();
        auto found = m_folders.find(parent.native());
        if (found == m_folders.end()) {
            found = m_folders.emplace(parent.native(), whole(parent)).first;
        }
        Name joined = found->second;
        if (!joined.empty() && joined.back() != '/' &&
            joined.back() != fs::path::preferred_separator) {
            joined += fs::path::preferred_separator;
        }
        return joined += name.filename().native();
    }

private:
    static Name whole(const fs::path& name)
    {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(name, error);
        return error ? name.lexically_normal().native() : resolved.native();
    }

    std::unordered_map<Name, Name> m_folders;
};

// `placement` holds absolute names.
fs::path destinationOf(const SourceFile& source, const std::string& prefix,
                       const Placement& placement)
{
    if (placement.output) {
        return *placement.output;
    }
    // Built as a path: on Windows a name is UTF-16, and the prefix joins it as such.
    fs::path name = prefix;
    name += source.relative.filename();
    if (placement.into) {
        return *placement.into / source.relative.parent_path() / name;
    }
    return source.path.parent_path() / name;
}

// The longest name one folder takes: 255 units on NTFS, 255 bytes on ext4.
constexpr std::size_t kMostNameUnits = 255;

// What has the destination's name now, and the refusal it calls for on its own, if any (unless
// `refuse` is false: the routine then meets it with its own error).
void lookAtDestination(PlannedFile& file, bool refuse)
{
    std::error_code error;
    // No file system of Linux or Windows takes a name of more than 255 units; Windows answers
    // one with "not found", which would blame the source.
    if (refuse && core::utf16Units(file.destination.filename()) > kMostNameUnits) {
        error = std::make_error_code(std::errc::filename_too_long);
    }
    const fs::file_status own =
        error ? fs::file_status() : fs::symlink_status(file.destination, error);
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory && refuse) {
        file.refusal = error == std::errc::filename_too_long
                           ? core::ErrorCode::DestinationNameTooLong
                           : systemFault(error, file.destination);
        file.refusalCause = std::make_exception_ptr(core::ioErrorFromCode(error, file.destination));
        return;
    }
    file.exists = !error && own.type() != fs::file_type::not_found;
    if (!file.exists) {
        return; // nothing to replace, and no input can be a file that is not there
    }
    if (refuse && fs::is_directory(fs::status(file.destination, error))) {
        file.refusal = core::ErrorCode::DestinationIsAFolder;
        file.refusalCause = std::make_exception_ptr(core::ioErrorFromCode(
            std::make_error_code(std::errc::is_a_directory), file.destination));
        return;
    }
    try {
        file.replaces = core::replacedFileId(file.destination);
    } catch (const core::EInOutError&) {
        // Reported when the file runs, by the step that meets it.
    }
}

// Every source's planned file, its destination looked at once; and the destinations' names as
// planning compares them.
struct Looked {
    std::vector<PlannedFile> files;
    std::vector<Name> resolved;
};

// Planning a large tree takes seconds: a stop acts between two files, not at the end.
void throwIfStopped(const std::atomic<bool>* stop)
{
    if (stop != nullptr && stop->load()) {
        throw core::ECancelled();
    }
}

Looked lookAtDestinations(const std::vector<SourceFile>& given, const std::string& prefix,
                          const Placement& placement, Resolver& resolvedName,
                          const std::atomic<bool>* stop)
{
    // Made absolute once, not for each file.
    Placement absolute = placement;
    if (placement.into) {
        absolute.into = core::absoluteName(*placement.into);
    }
    if (placement.output) {
        absolute.output = core::absoluteName(*placement.output);
    }
    Looked looked;
    looked.files.reserve(given.size());
    looked.resolved.reserve(given.size());
    for (const SourceFile& source : given) {
        throwIfStopped(stop);
        PlannedFile file;
        file.source = source;
        file.destination = destinationOf(source, prefix, absolute);
        file.makeFolders = !placement.singleCommand;
        lookAtDestination(file, !placement.singleCommand);
        looked.resolved.push_back(resolvedName(file.destination, file.exists));
        looked.files.push_back(std::move(file));
    }
    return looked;
}

// The planned files whose source is no earlier output: a source that another source's output
// would replace is that output, not a file to process. An output named by the user is no earlier
// output (`outputNamed`): naming the source itself is refused later, not taken as a rerun.
struct Kept {
    std::vector<PlannedFile> plan;
    std::vector<Name> resolved; // each planned destination's name as compared
    Names sourceNames;
};

Kept withoutOutputs(Looked looked, bool outputNamed, Resolver& resolvedName)
{
    Names outputNames;
    if (!outputNamed) {
        outputNames.insert(looked.resolved.begin(), looked.resolved.end());
    }
    Kept kept;
    kept.plan.reserve(looked.files.size());
    kept.resolved.reserve(looked.files.size());
    for (std::size_t i = 0; i < looked.files.size(); ++i) {
        const SourceFile& source = looked.files[i].source;
        Name name = resolvedName(source.path, source.mayBeLink);
        if (!outputNames.contains(name)) {
            kept.sourceNames.insert(std::move(name));
            kept.plan.push_back(std::move(looked.files[i]));
            kept.resolved.push_back(std::move(looked.resolved[i]));
        }
    }
    return kept;
}

// The source's length as the walk saw it, or as it is now (0 when unknown).
std::uint64_t plannedSize(const SourceFile& source)
{
    if (source.size) {
        return *source.size;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(source.path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// The identities of the batch's sources, looked up once, and only when an existing destination
// needs them: it may be a source under another name (a hard link, or on a case-insensitive folder
// a name that differs only in case).
class SourceIds final {
public:
    explicit SourceIds(const std::vector<PlannedFile>& plan) : m_plan(plan) {}

    bool contains(const core::FileId& id)
    {
        if (!m_looked) {
            m_looked = true;
            for (const PlannedFile& file : m_plan) {
                if (const std::optional<core::FileId> found = core::identityOf(file.source.path)) {
                    m_ids.push_back(*found);
                }
            }
        }
        return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
    }

private:
    const std::vector<PlannedFile>& m_plan;
    bool m_looked = false;
    std::vector<core::FileId> m_ids;
};

// Another source of the batch: by name, or as the same file under another name (which only a
// destination that exists can be).
bool isBatchSource(const PlannedFile& file, const Name& resolved, const Names& sourceNames,
                   SourceIds& sourceIds)
{
    if (sourceNames.contains(resolved)) {
        return true;
    }
    if (!file.exists) {
        return false;
    }
    const std::optional<core::FileId> id = core::identityOf(file.destination);
    return id && sourceIds.contains(*id);
}

} // namespace

std::vector<PlannedFile> planOutputs(const std::vector<SourceFile>& given,
                                     core::Direction direction, const Placement& placement,
                                     const fs::path& keyFile,
                                     const std::optional<fs::path>& logFile,
                                     const std::atomic<bool>* stop)
{
    assert(!placement.output || given.size() <= 1);
    Resolver resolvedName;
    Kept kept = withoutOutputs(
        lookAtDestinations(given, outputPrefix(direction), placement, resolvedName, stop),
        placement.output.has_value(), resolvedName);
    std::vector<PlannedFile>& plan = kept.plan;
    Names taken;
    SourceIds sourceIds(plan);
    std::vector<core::FileId> replaced; // files already there that an output would replace
    for (std::size_t i = 0; i < plan.size(); ++i) {
        throwIfStopped(stop);
        PlannedFile& file = plan[i];
        file.size = plannedSize(file.source);
        if (file.refusal) {
            continue;
        }
        // The same file under two names (names that differ only in case, on such a file
        // system) is one destination too.
        const bool twice = !taken.insert(kept.resolved[i]).second ||
                           (file.replaces && std::find(replaced.begin(), replaced.end(),
                                                       *file.replaces) != replaced.end());
        if (file.replaces) {
            replaced.push_back(*file.replaces);
        }
        if (twice) {
            file.refusal = core::ErrorCode::SameDestinationTwice;
        } else {
            try {
                // A name that nothing has is no source, key or log: no need to look again.
                if (file.exists) {
                    refuseDestination(file.source.path, file.destination, keyFile, logFile);
                }
                if (isBatchSource(file, kept.resolved[i], kept.sourceNames, sourceIds)) {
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
        return Failure{file.source.shown, std::move(error), std::current_exception()};
    };
    try {
        fileProgress(0, file.size);
        MadeFolders folders;
        if (file.makeFolders) {
            folders.make(file.destination.parent_path());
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
            session.process(file.source.path, file.destination, cipher);
        } catch (const core::EInOutError& error) {
            // The folder made or found for it went while the file was written: say so, not
            // "Invalid filename" (the cause keeps the routine's own error).
            std::error_code gone;
            if (!fs::is_directory(file.destination.parent_path(), gone)) {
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
            ended(file, Failure{file.source.shown, *file.refusal, file.refusalCause});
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
