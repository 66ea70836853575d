// SPDX-License-Identifier: GPL-3.0-or-later
// A planned batch run on one session: each file as one command, a failure listed and the rest
// carrying on, a stop ending it at once.
#include "command/batch.h"
#include "command/batch_names.h"
#include "core/files/files.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace qandor::command {

namespace fs = std::filesystem;
using detail::systemFault;

namespace {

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
