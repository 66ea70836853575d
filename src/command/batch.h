// SPDX-License-Identifier: GPL-3.0-or-later
// Several files in one command, for the window and qandor-cli alike: which files a selection
// stands for, where each output goes, which planned outputs need a question or are refused, and
// the run over all of them on one session.
#pragma once

#include "command/command.h"
#include "core/cipher/stream.h"
#include "core/errors/errors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qandor::command {

// Where a batch's files found below one folder are: held once for all of them, so a file of a
// large tree costs its own name and little more.
struct SourceFolder {
    std::filesystem::path path;     // full name
    std::filesystem::path shown;    // as the user named it (or found below a folder named)
    std::filesystem::path relative; // below the folder named (empty for that folder itself)
};

// One file of a batch. Its names are made when asked for, from its folder and its own name.
class SourceFile {
public:
    SourceFile() = default;
    // A file on its own: the full name, the name as shown, and what its output keeps (its name,
    // or its path below the folder named).
    SourceFile(const std::filesystem::path& path, const std::filesystem::path& shown,
               const std::filesystem::path& relative, bool mayBeLink = true,
               std::optional<std::uint64_t> size = std::nullopt);
    // A file named `name` in `folder`.
    SourceFile(std::shared_ptr<const SourceFolder> folder, std::filesystem::path::string_type name,
               bool mayBeLink, std::optional<std::uint64_t> size);

    std::filesystem::path path() const;     // the file, full name
    std::filesystem::path shown() const;    // as the user named it (or found below a folder named)
    std::filesystem::path relative() const; // its name, or its path below the folder named
    const SourceFolder& folder() const noexcept { return *m_folder; }
    // Its own name in folder(); empty for a file on its own (folder() is then the file itself).
    const std::filesystem::path::string_type& name() const noexcept { return m_name; }

    // What a folder's walk saw, so planning need not look again: no link has the name, and the
    // file's length then.
    bool mayBeLink = true;
    std::optional<std::uint64_t> size = std::nullopt;

private:
    std::shared_ptr<const SourceFolder> m_folder;
    std::filesystem::path::string_type m_name;
};

// A file or folder that failed, with what the user is told of it.
struct Failure {
    std::filesystem::path file; // as shown to the user
    core::Fault error;
    // What was thrown, where something was: a front end that runs one file shows it as it would
    // any error of a single command.
    std::exception_ptr cause;
};

struct Expansion {
    std::vector<SourceFile> files;
    // Folders that could not be read, and files listed in a folder that could not be looked at
    // (or were gone by then): none is left out without its line.
    std::vector<Failure> failures;
};

// Told each name a folder's walk is about to look at, before it looks: a front end may show
// where a long walk is; a test raises a stop at a chosen name whatever the machine's speed.
using NameWatch = std::function<void(const std::filesystem::path&)>;

// What `given` stands for, in the order given: a file is itself (whatever its kind, so a missing
// or special file fails later with its own error); a folder stands for every regular file below
// it at any depth, in name order, keeping its path below the folder. Links to files below a folder
// count as files; links to folders there are not followed (they could loop or leave the folder).
// A folder that cannot be read, and a name in one that cannot be looked at (a sub-folder that can
// be listed but not entered, a path too long, a name Windows cannot open), is a failure with its
// cause and the rest carries on. A file named twice is taken once. Names are made absolute
// against the current folder. Folders in `outputs` (where a batch writes) are never searched, and
// Qandor's own temporary files (".qandor-*.tmp") are never taken, so a rerun does not encrypt its
// earlier outputs or a partial file left by a killed run. Once `stop` is set it ends with
// core::ECancelled at the next name listed or looked at, however large the tree.
Expansion expandSources(const std::vector<std::filesystem::path>& given,
                        const std::vector<std::filesystem::path>& outputs = {},
                        const std::atomic<bool>* stop = nullptr, const NameWatch& looking = {});

// Where outputs go: into one folder (keeping sub-folders), or beside each source.
struct Placement {
    std::optional<std::filesystem::path> into; // nullopt: beside each source
    // The one output's own name; only for a batch of one source, and wins over `into`.
    std::optional<std::filesystem::path> output;
    // The one output's name as the window's save dialog chose it, which wins over both: the
    // dialog has asked about an existing file already, so planning refuses only an output that
    // is an input and makes no folder for it; anything else the routine meets with its own
    // error, after the log entry, as a single command reports it.
    std::optional<std::filesystem::path> chosen = std::nullopt;
};

// Where planned files go: shared by the files that go to one folder.
struct PlannedDestination;

// One planned file of a batch.
struct PlannedFile {
    SourceFile source;
    // The destination's full name, made when asked for.
    std::filesystem::path destination() const;
    // Set by planning.
    void setDestination(std::shared_ptr<const PlannedDestination> destination)
    {
        m_destination = std::move(destination);
    }
    std::uint64_t size = 0; // the source's size when planned (0 when unknown)
    bool exists = false;    // something already has the destination's name
    // The file that had the destination's name when planned: the only one the output may
    // replace (a front end drops or refuses the file where replacing was not chosen).
    std::optional<core::FileId> replaces;
    bool makeFolders = true;            // the destination's missing folders are made for it
    std::optional<core::Fault> refusal; // set: this file is not processed, for this reason
    // The error behind the refusal, as a single command's routine would have raised it.
    std::exception_ptr refusalCause;

private:
    std::shared_ptr<const PlannedDestination> m_destination;
};

// "E_" or "D_".
std::string outputPrefix(core::Direction direction);

// The output of every source, "E_"/"D_" plus the source's name (or `placement.output`). A source
// that is the planned output of another source is no source (a rerun refreshes E_a.txt rather than
// writing E_E_a.txt). Before anything is written it marks outputs that exist, and refuses (for that
// file only) an output that is a source of the batch, the key file or the log, that another file of
// the batch already takes, that is a folder, or whose name is too long. Once `stop` is set it
// ends with core::ECancelled at the next file it looks at, in any of its passes.
std::vector<PlannedFile> planOutputs(const std::vector<SourceFile>& sources,
                                     core::Direction direction, const Placement& placement,
                                     const std::filesystem::path& keyFile,
                                     const std::optional<std::filesystem::path>& logFile,
                                     const std::atomic<bool>* stop = nullptr);

// Where a batch is, told on the thread that runs it.
struct BatchProgress {
    std::size_t index = 0; // the file under way, from 0
    std::size_t count = 0; // files to process
    const PlannedFile* file = nullptr;
    std::uint64_t fileDone = 0;
    std::uint64_t fileTotal = 0;
    std::uint64_t done = 0; // bytes of the whole batch
    std::uint64_t total = 0;
};

struct BatchOptions {
    unsigned threads = 0;
    // Whether each new output is flushed to disk before it gets its name (see CipherOptions).
    bool flushNew = true;
    // Told when a file starts (fileDone 0) and after each of its buffers. It may throw
    // core::ECancelled to stop the batch at once.
    std::function<void(const BatchProgress&)> progress;
    // Told when a file has been written completely (or has failed), after the fact.
    std::function<void(const PlannedFile&, const std::optional<Failure>&)> fileEnded;
    // Once true, the file under way stops, leaving nothing, and no further file starts.
    const std::atomic<bool>* stop = nullptr;
};

struct BatchResult {
    std::size_t written = 0;
    std::vector<Failure> failures; // every failed or refused file, in the batch's order
    bool stopped = false;          // the stop flag (or a progress callback) ended the batch early
};

// Runs `plan` on one session: the key is read once, before the first file (a key that cannot be
// read or is refused fails the whole batch: that is thrown, nothing is written). Each file is
// begun as one command (refusals, its own log entry), its missing folders created, and run. A
// file's failure is listed and the batch goes on; a stop ends it at once, keeping finished files
// and leaving no partial one. Refused files of the plan are listed without being logged.
BatchResult runBatch(Session& session, const std::vector<PlannedFile>& plan,
                     const BatchOptions& options = {});

} // namespace qandor::command
