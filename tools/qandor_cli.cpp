// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli: encrypts or decrypts files and folders from a command line, for people and scripts,
// through the window's command path (one session, one log entry per file, safe writes).
#include "cli_options.h"
#include "cli_password.h"
#include "cli_program.h"
#include "command/batch.h"
#include "command/command.h"
#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/keys/keyring.h"
#include "core/secrets/process.h"
#include "core/text/paths.h"
#include "core/text/text.h"
#include "entry.h"
#include "progress_bar.h"
#include "shown_name.h"
#include "terminal.h"
#include "version_text.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace command = qandor::command;
namespace core = qandor::core;
namespace tools = qandor::tools;
namespace fs = std::filesystem;
using tools::cli::Arguments;
using tools::cli::kAllWritten;
using tools::cli::kSomeFailed;
using tools::cli::kUsageError;
using tools::cli::ProgressBar;
using tools::cli::UsageError;

// Set by Ctrl-C and SIGTERM (tools::installStopHandler); the routine checks it between buffers.
std::atomic<bool> stopRequested{false};

// Looking at every planned file takes seconds for a large tree: a stop acts at the next one.
void throwIfStopped()
{
    if (stopRequested.load()) {
        throw core::ECancelled();
    }
}

// Where the outputs go, as --output and --into place them; without --force an output that exists
// is refused.
std::vector<command::PlannedFile> planFor(const Arguments& args,
                                          const std::vector<command::SourceFile>& files,
                                          const fs::path& keyFile,
                                          const std::optional<fs::path>& logFile)
{
    command::Placement placement;
    if (!args.output.empty()) {
        placement.output = tools::pathFromArgument(args.output);
    } else if (!args.into.empty()) {
        placement.into = tools::pathFromArgument(args.into);
    }
    std::vector<command::PlannedFile> plan =
        command::planOutputs(files, args.direction, placement, keyFile, logFile, &stopRequested);
    if (!args.force) {
        for (command::PlannedFile& file : plan) {
            if (file.exists && !file.refusal) {
                file.refusal =
                    core::Fault::ownText("The destination already exists; --force replaces it");
            }
        }
    }
    return plan;
}

// Where a name's bytes land: its links followed, also a dangling one that leads to a file not made
// yet (a planned output), then made absolute without links.
fs::path landingOf(const fs::path& name)
{
    constexpr int kMostLinks = 40; // as the kernel's own limit
    fs::path at = name;
    std::error_code error;
    for (int hops = 0; hops < kMostLinks && fs::is_symlink(fs::symlink_status(at, error)); ++hops) {
        const fs::path target = fs::read_symlink(at, error);
        if (error) {
            break;
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(at, error);
    return error ? at.lexically_normal() : resolved;
}

std::string asciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Whether a folder ignores case in names (a vfat stick, NTFS): its first entry that has letters,
// looked up with their case swapped, is the same file.
bool ignoresCase(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::string swapped = name;
        for (char& c : swapped) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (swapped != name) {
            return core::sameFile(folder / swapped, entry->path());
        }
    }
    return false;
}

// The log takes entries only: a log that is a source, the key or a planned output (the same
// file, whatever its name: links followed, also to an output not made yet, and case folded where
// the folder ignores it) would be written into or replaced, and one that is not a regular file
// could not take them at all.
void checkLog(const Arguments& args, const std::optional<fs::path>& logFile,
              const std::vector<command::SourceFile>& sources, const fs::path& keyFile,
              const std::vector<command::PlannedFile>& plan)
{
    if (!logFile) {
        return;
    }
    const std::string named = "--log " + tools::shownName(tools::pathFromArgument(args.log));
    std::error_code error;
    const fs::file_status status = fs::status(*logFile, error);
    if ((fs::exists(status) && !fs::is_regular_file(status)) || core::namesDevice(*logFile)) {
        throw UsageError{named + " is not a regular file (a folder, pipe or device) and cannot "
                                 "take log entries"};
    }
    if (core::sameFile(*logFile, keyFile)) {
        throw UsageError{named + " is the key file"};
    }
    for (const command::SourceFile& source : sources) {
        throwIfStopped();
        if (core::sameFile(*logFile, source.path())) {
            throw UsageError{named + " is one of the files to process"};
        }
    }
    const fs::path logName = landingOf(*logFile);
    std::optional<bool> caseless; // whether the log's folder ignores case, asked once if need be
    for (const command::PlannedFile& file : plan) {
        throwIfStopped();
        const fs::path destination = file.destination();
        const fs::path output = landingOf(destination);
        bool same = core::sameFile(*logFile, destination) || output == logName;
        if (!same && output.parent_path() == logName.parent_path() &&
            asciiLower(output.filename().string()) == asciiLower(logName.filename().string())) {
            if (!caseless) {
                caseless = ignoresCase(logName.parent_path());
            }
            same = *caseless;
        }
        if (same) {
            throw UsageError{named + " is the output of " + tools::shownName(file.source.shown())};
        }
    }
    // A log that cannot be written would fail every file, each with a line naming its source:
    // said once, naming the log, before any output is made. A log this look makes goes again
    // (while still empty), so the first entry still finds a new log.
    try {
        core::AppendFile probe(*logFile);
        const bool made = probe.created();
        probe.close();
        if (made && fs::is_empty(*logFile, error)) {
            fs::remove(*logFile, error);
        }
    } catch (const core::EInOutError& failure) {
        throw UsageError{named + " cannot be written: " + core::withFullStop(failure.what())};
    }
}

// --into names a folder, made when missing; an existing file there cannot become one.
void checkInto(const Arguments& args)
{
    if (args.into.empty()) {
        return;
    }
    const fs::path into = tools::pathFromArgument(args.into);
    std::error_code error;
    const fs::file_status status = fs::status(into, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        throw UsageError{"--into " + tools::shownName(into) +
                         " is a file; it must name a folder (made when missing)"};
    }
    // A folder made when missing needs every existing part of its path to be a folder: name the
    // file that is in the way, rather than fail each source with "Invalid filename.".
    for (fs::path part = into.parent_path(); !part.empty() && part != part.parent_path();
         part = part.parent_path()) {
        const fs::file_status above = fs::status(part, error);
        if (fs::exists(above)) {
            if (!fs::is_directory(above)) {
                throw UsageError{"--into " + tools::shownName(into) + ": " +
                                 tools::shownName(part) +
                                 " is a file, so no folder can be made in it"};
            }
            break;
        }
    }
}

using ReportFailure = std::function<void(const fs::path& name, const core::Fault& error)>;

// Runs the plan under the progress bar, and reports each file that fails as it ends.
command::BatchResult runPlan(command::Session& session,
                             const std::vector<command::PlannedFile>& plan, ProgressBar& bar,
                             const ReportFailure& fail, const tools::cli::BatchWatch& watch)
{
    command::BatchOptions options;
    options.stop = &stopRequested;
    // As cp does: the system writes new files out in its own time (an output that replaces a
    // file is still flushed first).
    options.flushNew = false;
    options.progress = [&bar, &watch](const command::BatchProgress& at) {
        if (watch) {
            watch(at, stopRequested);
        }
        bar.update(at);
    };
    options.fileEnded = [&fail](const command::PlannedFile& file,
                                const std::optional<command::Failure>& failure) {
        if (failure) {
            fail(file.source.shown(), failure->error);
        }
    };
    return command::runBatch(session, plan, options);
}

// The files the sources stand for, folders walked.
command::Expansion walkSources(const Arguments& args)
{
    std::vector<fs::path> given;
    for (const std::string& source : args.sources) {
        given.push_back(tools::pathFromArgument(source));
    }
    // An output folder inside a source folder holds earlier outputs, not files to process.
    std::vector<fs::path> outputFolders;
    if (!args.into.empty()) {
        outputFolders.push_back(core::absoluteName(tools::pathFromArgument(args.into)));
    }
    return command::expandSources(given, outputFolders, &stopRequested);
}

int run(const Arguments& args, const tools::cli::BatchWatch& watch)
{
    tools::cli::check(args);
    tools::cli::checkFolders(args);
    checkInto(args);
    core::Password password;
    if (const std::optional<int> status = tools::cli::takePassword(args, password, stopRequested)) {
        return *status;
    }

    const fs::path keyFile = core::absoluteName(tools::pathFromArgument(args.key));
    std::optional<fs::path> logFile;
    if (!args.log.empty()) {
        logFile = core::absoluteName(tools::pathFromArgument(args.log));
    }
    // A stop during the walk or the planning ends the run before anything is written.
    command::Expansion sources;
    std::vector<command::PlannedFile> plan;
    try {
        sources = walkSources(args);
        plan = planFor(args, sources.files, keyFile, logFile);
        checkLog(args, logFile, sources.files, keyFile, plan);
    } catch (const core::ECancelled&) {
        return tools::stoppedStatus();
    }
    if (stopRequested.load()) {
        return tools::stoppedStatus();
    }

    ProgressBar bar(!args.quiet && tools::standardErrorIsTerminal());
    const ReportFailure fail = [&bar](const fs::path& name, const core::Fault& error) {
        bar.clear();
        std::cerr << tools::shownName(name) << ": " << core::withFullStop(error.english()) << '\n';
    };
    for (const command::Failure& failure : sources.failures) {
        fail(failure.file, failure.error);
    }

    core::packet sendme; // holds the key and the password for the whole batch
    command::Session session(args.direction, keyFile, std::move(password), logFile, sendme);
    // Read once for the batch; a key that cannot be used is one error, not one per file.
    try {
        session.loadKey();
    } catch (const std::exception& error) {
        std::cerr << "qandor-cli: " << tools::shownName(tools::pathFromArgument(args.key)) << ": "
                  << core::withFullStop(error.what()) << '\n';
        return kSomeFailed;
    }
    const command::BatchResult result = runPlan(session, plan, bar, fail, watch);
    bar.clear();
    if (result.stopped || stopRequested.load()) {
        std::cerr << "Stopped: " << result.written << " of " << plan.size()
                  << (plan.size() == 1 ? " file" : " files") << " written; nothing partial left.\n";
        return tools::stoppedStatus();
    }
    return result.failures.empty() && sources.failures.empty() ? kAllWritten : kSomeFailed;
}

} // namespace

int qandor::tools::cli::program(const std::vector<std::string>& argv, const BatchWatch& watch)
{
    core::hardenProcess();
    tools::installStopHandler(stopRequested);

    Arguments args;
    CLI::App app{"Encrypts or decrypts files with a Qandor key file and an optional password. "
                 "Outputs are \"E_\" or \"D_\" plus each source's name, beside it unless --output "
                 "or --into says otherwise.",
                 "qandor-cli"};
    // "/name" is a file everywhere, never an option (CLI11 takes it as one on Windows otherwise).
    app.allow_windows_style_options(false);
    // CLI11 prints the flag's text followed by a newline of its own.
    std::string versionLines = tools::versionText("qandor-cli");
    versionLines.pop_back();
    app.set_version_flag("--version", versionLines);
    app.require_subcommand(1, 1);
    app.footer("Exit status: 0 every file written, 1 any file failed, 2 wrong command line "
               "(also two different passwords typed, an empty password file, or a --log that is "
               "a source, the key file or an output), 129 stopped by SIGHUP (terminal closed), "
               "130 stopped by Ctrl-C or SIGTERM, 141 stopped by SIGPIPE (output to a closed "
               "pipe). Names after -- may start with a dash. See qandor-cli(1).");
    CLI::App* encrypt = app.add_subcommand("encrypt", "Encrypt the sources");
    CLI::App* decrypt = app.add_subcommand("decrypt", "Decrypt the sources");
    tools::cli::addCommandOptions(*encrypt, args);
    tools::cli::addCommandOptions(*decrypt, args);
    if (const auto option = tools::cli::emptyOptionValue(argv)) {
        std::cerr << "qandor-cli: an empty name was given for " << *option << '\n';
        return kUsageError;
    }
    try {
        // CLI11 takes the arguments last first.
        app.parse(std::vector<std::string>(argv.rbegin(), argv.rend()));
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kUsageError;
    }
    args.direction = decrypt->parsed() ? core::Direction::Decrypt : core::Direction::Encrypt;

    try {
        return run(args, watch);
    } catch (const UsageError& usage) {
        std::cerr << "qandor-cli: " << usage.message << '\n';
        return kUsageError;
    } catch (const std::exception& error) {
        // The same words the window's error box shows.
        std::cerr << "qandor-cli: " << core::withFullStop(error.what()) << '\n';
        return kSomeFailed;
    }
}
