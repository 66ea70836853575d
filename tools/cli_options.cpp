// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's options and the checks made on them.
#include "cli_options.h"

#include "entry.h"
#include "shown_name.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace qandor::tools::cli {

namespace fs = std::filesystem;

namespace {

// Checks the command line's names at three stages and tells CLI11 which options exist.
// emptyOptionValue looks at the raw arguments, check judges the parsed Arguments by their text
// alone, and checkFolders asks the file system which sources are folders. addCommandOptions ties a
// subcommand's options to the fields of one Arguments object, which parsing then fills. The two
// checks on Arguments throw UsageError at the first fault, while emptyOptionValue returns the
// option's name and leaves the message to its caller.
void refuseAsFileName(const std::string& name, const char* what)
{
    if (name.empty()) {
        throw UsageError{std::string("an empty name was given for ") + what};
    }
    // The whole name is compared, so "./-" passes and still reaches a file called "-".
    if (name == "-") {
        throw UsageError{std::string("\"-\" is not accepted for ") + what +
                         ": nothing is read from standard input or written to standard output "
                         "(name the file; ./- for a file called \"-\")"};
    }
}

} // namespace

void check(const Arguments& args)
{
    refuseAsFileName(args.key, "--key");
    // Optional names left empty are "not given"; an explicit empty one was refused before.
    for (const auto& [value, what] :
         {std::pair{&args.passwordFile, "--password-file"}, std::pair{&args.output, "--output"},
          std::pair{&args.into, "--into"}, std::pair{&args.log, "--log"}}) {
        if (!value->empty()) {
            refuseAsFileName(*value, what);
        }
    }
    for (const std::string& source : args.sources) {
        refuseAsFileName(source, "a source");
    }
    // This counts names as typed. One folder passes here although it may hold many files, which is
    // why checkFolders tests --output again.
    if (!args.output.empty() && args.sources.size() != 1) {
        throw UsageError{"--output names the output of one source; use --into for several"};
    }
}

void checkFolders(const Arguments& args)
{
    for (const std::string& name : args.sources) {
        const fs::path source = pathFromArgument(name);
        std::error_code error;
        // The status follows links, so a link to a folder counts as a folder. A source that is
        // missing or cannot be looked at is no folder either, and is passed over here without an
        // error.
        if (!fs::is_directory(fs::status(source, error))) {
            continue;
        }
        if (!args.recursive) {
            throw UsageError{shownName(source) +
                             " is a folder: add --recursive to process every file below it"};
        }
        if (!args.output.empty()) {
            throw UsageError{"--output names one file's output; use --into for a folder"};
        }
    }
}

// Must run on the arguments as typed, since an empty value leaves the same empty string in
// Arguments as an option not given. The scan ends at "--", after which everything is a source.
std::optional<std::string> emptyOptionValue(const std::vector<std::string>& argv)
{
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        const bool takesValue = arg == "--key" || arg == "--password-file" || arg == "--output" ||
                                arg == "--into" || arg == "--log";
        // The spelling in two arguments, as in --key "". Only options that take a value count, so
        // an empty source after --force is not blamed on --force.
        if (takesValue && i + 1 < argv.size() && argv[i + 1].empty()) {
            return std::string(arg);
        }
        // The first "=" must also be the last character: "--key=" gives "--key", while "--log=a="
        // has the value "a=" and passes.
        if (arg.starts_with("--") && arg.ends_with('=') && arg.find('=') == arg.size() - 1) {
            return std::string(arg.substr(0, arg.size() - 1));
        }
    }
    return std::nullopt;
}

// The options keep references to the fields of args, so args must outlive the parsing of sub. Both
// subcommands can share one Arguments, as only one of them is parsed in a run.
void addCommandOptions(CLI::App& sub, Arguments& args)
{
    sub.add_option("--key", args.key, "The key file")->required()->type_name("KEYFILE");
    auto* passwordFile = sub.add_option("--password-file", args.passwordFile,
                                        "Read the password from FILE (UTF-8; a final line "
                                        "break is not part of it)")
                             ->type_name("FILE");
    auto* ask = sub.add_flag("--ask-password", args.askPassword,
                             "Ask for the password on the terminal, without echo (twice to "
                             "encrypt)");
    // A password has one origin: CLI11 refuses the command line when both options are given.
    passwordFile->excludes(ask);
    auto* output = sub.add_option("--output", args.output, "Name of the output (one source only)")
                       ->type_name("FILE");
    auto* into = sub.add_option("--into", args.into,
                                "Write the outputs into DIR, keeping the sub-folders of folders")
                     ->type_name("DIR");
    output->excludes(into);
    sub.add_flag("--recursive", args.recursive, "Process every file below a folder given");
    sub.add_flag("--force", args.force, "Replace outputs that already exist");
    sub.add_flag("--quiet", args.quiet, "Show no progress bar");
    sub.add_option("--log", args.log, "Append a log entry for each file to FILE")
        ->type_name("FILE");
    sub.add_option("SOURCE", args.sources, "Files (and folders, with --recursive) to process")
        ->required()
        ->type_name("SOURCE");
}

} // namespace qandor::tools::cli
