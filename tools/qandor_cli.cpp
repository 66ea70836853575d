// qandor-cli: encrypts or decrypts files and folders from a command line, for people and scripts,
// through the window's command path (one session, one log entry per file, safe writes).
#include "command/batch.h"
#include "command/command.h"
#include "core/errors.h"
#include "core/keyring.h"
#include "core/process.h"
#include "core/text.h"
#include "entry.h"
#include "terminal.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace command = qandor::command;
namespace core = qandor::core;
namespace tools = qandor::tools;
namespace fs = std::filesystem;

constexpr int kAllWritten = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

// Set by Ctrl-C and SIGTERM (tools::installStopHandler); the routine checks it between buffers.
std::atomic<bool> stopRequested{false};

struct Arguments {
    core::Direction direction = core::Direction::Encrypt;
    std::string key;
    std::string passwordFile;
    bool askPassword = false;
    std::string output;
    std::string into;
    std::string log;
    bool recursive = false;
    bool force = false;
    bool quiet = false;
    std::vector<std::string> sources;
};

// A usage error: the message goes to standard error, the exit status is 2.
struct UsageError {
    std::string message;
};

// Secret bytes that are wiped when they go.
class SecretText final {
public:
    SecretText() = default;
    ~SecretText() { wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    std::string& text() { return m_text; }
    const std::string& text() const { return m_text; }
    void wipe() noexcept
    {
        tools::wipeText(m_text.data(), m_text.capacity());
        m_text.clear();
    }

private:
    std::string m_text;
};

// A password file holds at most this much: /dev/zero or a wrong file would otherwise fill the
// memory.
constexpr std::size_t kMaxPasswordFile = std::size_t{1} << 20U;

// Without its final line break (LF or CR LF), which editors and `echo` add and nobody types.
void dropFinalLineBreak(std::string& text)
{
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.pop_back();
    }
}

// Reads the password file to its end, whatever its kind (a pipe such as <(pass show x) works).
void readPasswordFile(const fs::path& name, SecretText& into)
{
    try {
        tools::readSecretFile(name, into.text(), kMaxPasswordFile, stopRequested);
    } catch (const tools::SecretFileTooLong&) {
        throw UsageError{"the password file is longer than 1 MiB"};
    }
    dropFinalLineBreak(into.text());
}

// The terminal, with echo off for as long as it lives.
class Terminal final {
public:
    Terminal()
    try : m_terminal() {
    } catch (const tools::NoTerminal&) {
        throw UsageError{"--ask-password needs a terminal to ask on"};
    }

    // Shows `prompt` and reads one line without echo; false when stopped by a signal.
    bool ask(const char* prompt, SecretText& into)
    {
        into.text().reserve(1024);
        return m_terminal.ask(prompt, into.text(), stopRequested);
    }

private:
    tools::SilentTerminal m_terminal;
};

// The password as UTF-16 code units, as the window passes it on.
std::u16string toPassword(const SecretText& secret, const char* where)
{
    auto units = core::utf8ToUtf16(secret.text());
    if (!units) {
        throw UsageError{std::string(where) + " is not valid UTF-8 text"};
    }
    return std::move(*units);
}

// Returns nullopt when a signal stopped the prompt.
std::optional<std::u16string> askPassword(core::Direction direction)
{
    Terminal terminal;
    SecretText first;
    if (!terminal.ask("Password: ", first)) {
        return std::nullopt;
    }
    if (direction == core::Direction::Encrypt) {
        // A typo here would make the files unrecoverable.
        SecretText second;
        if (!terminal.ask("Password again: ", second)) {
            return std::nullopt;
        }
        if (first.text() != second.text()) {
            throw UsageError{"the two passwords differ; nothing was encrypted"};
        }
    }
    return toPassword(first, "the password");
}

// The progress bar on standard error: overall and per file, with rate and time left.
class ProgressBar final {
public:
    explicit ProgressBar(bool shown) : m_shown(shown) {}
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(const command::BatchProgress& at)
    {
        if (!m_shown) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const bool newFile = at.index != m_index || !m_drawn;
        if (!newFile && now - m_lastDraw < std::chrono::milliseconds(100)) {
            return;
        }
        m_index = at.index;
        m_lastDraw = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        const double rate = seconds > 0.2 ? static_cast<double>(at.done) / seconds : 0.0;
        const auto percent = [](std::uint64_t part, std::uint64_t whole) {
            return whole == 0 ? 100 : static_cast<int>(part * 100 / whole);
        };
        const int overall = percent(at.done, at.total);
        constexpr int kBar = 20;
        std::string line = "\r\x1b[K" + std::to_string(overall) + "% [";
        const int filled = overall * kBar / 100;
        line += std::string(static_cast<std::size_t>(filled), '#');
        line += std::string(static_cast<std::size_t>(kBar - filled), '.');
        line += "] " + std::to_string(at.index + 1) + "/" + std::to_string(at.count);
        char figures[96];
        if (rate > 0) {
            const auto left =
                static_cast<long long>(static_cast<double>(at.total - at.done) / rate);
            std::snprintf(figures, sizeof figures, " %d%% %.1f MiB/s %lld:%02lld left",
                          percent(at.fileDone, at.fileTotal), rate / (1024.0 * 1024.0), left / 60,
                          left % 60);
        } else {
            std::snprintf(figures, sizeof figures, " %d%%", percent(at.fileDone, at.fileTotal));
        }
        std::string name = tools::pathText(at.file->source.shown);
        const std::size_t room = width() > line.size() + std::strlen(figures) + 4
                                     ? width() - (line.size() + std::strlen(figures) + 4)
                                     : 0;
        if (name.size() > room) {
            name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : std::string();
        }
        line += " " + name + figures;
        std::cerr << line << std::flush;
        m_drawn = true;
    }
    // Takes the bar off the line, so a message can be printed in its place.
    void clear()
    {
        if (m_shown && m_drawn) {
            std::cerr << "\r\x1b[K" << std::flush;
            m_drawn = false;
        }
    }

private:
    static std::size_t width() { return tools::standardErrorWidth(); }

    bool m_shown;
    bool m_drawn = false;
    std::size_t m_index = 0;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDraw{};
};

// Test seam, compiled only into the tests' copy of the program (QANDOR_CLI_TEST_SEAM): with
// QANDOR_CLI_TEST_HOLD=FILE set, once the second file of a batch has done its
// first buffer the program creates FILE and waits (a minute at most) for a stop signal, so a test
// can interrupt a batch in the middle of a file whatever the machine's speed.
void holdForTest([[maybe_unused]] const command::BatchProgress& at)
{
#ifdef QANDOR_CLI_TEST_SEAM
    static bool held = false;
    const char* marker = std::getenv("QANDOR_CLI_TEST_HOLD");
    if (marker == nullptr || held || at.index != 1 || at.fileDone == 0) {
        return;
    }
    held = true;
    std::ofstream{tools::pathFromArgument(marker)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stopRequested.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
#endif
}

void refuseAsFileName(const std::string& name, const char* what)
{
    if (name.empty()) {
        throw UsageError{std::string("an empty name was given for ") + what};
    }
    if (name == "-") {
        throw UsageError{std::string("\"-\" is not accepted for ") + what +
                         ": nothing is read from standard input or written to standard output "
                         "(name the file; ./- for a file called \"-\")"};
    }
}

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
    if (!args.output.empty() && args.sources.size() != 1) {
        throw UsageError{"--output names the output of one source; use --into for several"};
    }
}

// A folder among the sources needs --recursive, and has no single output for --output.
void checkFolders(const Arguments& args)
{
    for (const std::string& name : args.sources) {
        const fs::path source = tools::pathFromArgument(name);
        std::error_code error;
        if (!fs::is_directory(fs::status(source, error))) {
            continue;
        }
        if (!args.recursive) {
            throw UsageError{tools::pathText(source) +
                             " is a folder: add --recursive to process every file below it"};
        }
        if (!args.output.empty()) {
            throw UsageError{"--output names one file's output; use --into for a folder"};
        }
    }
}

// Fills `password` from the password file or from the terminal, as the options ask. Returns the
// exit status instead when the program must end here.
std::optional<int> takePassword(const Arguments& args, std::u16string& password)
{
    if (!args.passwordFile.empty()) {
        SecretText text;
        try {
            readPasswordFile(tools::pathFromArgument(args.passwordFile), text);
        } catch (const core::EInOutError& error) {
            std::cerr << "qandor-cli: " << args.passwordFile << ": "
                      << core::withFullStop(error.what()) << '\n';
            return kSomeFailed;
        }
        password = toPassword(text, "the password file");
    } else if (args.askPassword) {
        auto asked = askPassword(args.direction);
        if (!asked) {
            return kInterrupted;
        }
        password = std::move(*asked);
    }
    if (stopRequested.load()) {
        return kInterrupted;
    }
    return std::nullopt;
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
        command::planOutputs(files, args.direction, placement, keyFile, logFile);
    if (!args.force) {
        for (command::PlannedFile& file : plan) {
            if (file.exists && !file.refusal) {
                file.refusal = "The destination already exists; --force replaces it.";
            }
        }
    }
    return plan;
}

using ReportFailure = std::function<void(const fs::path& name, const std::string& error)>;

// Runs the plan under the progress bar, and reports each file that fails as it ends.
command::BatchResult runPlan(command::Session& session,
                             const std::vector<command::PlannedFile>& plan, ProgressBar& bar,
                             const ReportFailure& fail)
{
    command::BatchOptions options;
    options.stop = &stopRequested;
    options.progress = [&bar](const command::BatchProgress& at) {
        holdForTest(at);
        bar.update(at);
    };
    options.fileEnded = [&fail](const command::PlannedFile& file,
                                const std::optional<command::Failure>& failure) {
        if (failure) {
            fail(file.source.shown, failure->error);
        }
    };
    return command::runBatch(session, plan, options);
}

int run(const Arguments& args)
{
    check(args);
    checkFolders(args);
    std::u16string password;
    if (const std::optional<int> status = takePassword(args, password)) {
        return *status;
    }

    std::vector<fs::path> given;
    for (const std::string& source : args.sources) {
        given.push_back(tools::pathFromArgument(source));
    }
    const command::Expansion sources = command::expandSources(given);
    const fs::path keyFile = fs::absolute(tools::pathFromArgument(args.key));
    std::optional<fs::path> logFile;
    if (!args.log.empty()) {
        logFile = fs::absolute(tools::pathFromArgument(args.log));
    }
    const std::vector<command::PlannedFile> plan = planFor(args, sources.files, keyFile, logFile);

    ProgressBar bar(!args.quiet && tools::standardErrorIsTerminal());
    const ReportFailure fail = [&bar](const fs::path& name, const std::string& error) {
        bar.clear();
        std::cerr << tools::pathText(name) << ": " << error << '\n';
    };
    for (const command::Failure& failure : sources.failures) {
        fail(failure.file, failure.error);
    }

    core::Keyring TheKey{};
    core::packet sendme;
    command::Session session(args.direction, keyFile, std::move(password), logFile, TheKey, sendme);
    // Read once for the batch; a key that cannot be used is one error, not one per file.
    try {
        session.loadKey();
    } catch (const std::exception& error) {
        std::cerr << "qandor-cli: " << args.key << ": " << core::withFullStop(error.what()) << '\n';
        return kSomeFailed;
    }
    const command::BatchResult result = runPlan(session, plan, bar, fail);
    bar.clear();
    if (result.stopped || stopRequested.load()) {
        return kInterrupted;
    }
    return result.failures.empty() && sources.failures.empty() ? kAllWritten : kSomeFailed;
}

// CLI11 takes "--key=" as a key named "", which cannot be told from no key afterwards.
std::optional<std::string> emptyOptionValue(const std::vector<std::string>& argv)
{
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        const bool takesValue = arg == "--key" || arg == "--password-file" || arg == "--output" ||
                                arg == "--into" || arg == "--log";
        if (takesValue && i + 1 < argv.size() && argv[i + 1].empty()) {
            return std::string(arg);
        }
        if (arg.starts_with("--") && arg.ends_with('=') && arg.find('=') == arg.size() - 1) {
            return std::string(arg.substr(0, arg.size() - 1));
        }
    }
    return std::nullopt;
}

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

} // namespace

int qandor::tools::toolMain(const std::vector<std::string>& argv)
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
    app.set_version_flag("--version", std::string("qandor-cli ") + QANDOR_VERSION);
    app.require_subcommand(1, 1);
    app.footer("Exit status: 0 every file written, 1 any file failed, 2 wrong command line (or "
               "two different passwords typed), 130 stopped by Ctrl-C or SIGTERM. Names after -- "
               "may start with a dash. See qandor-cli(1).");
    CLI::App* encrypt = app.add_subcommand("encrypt", "Encrypt the sources");
    CLI::App* decrypt = app.add_subcommand("decrypt", "Decrypt the sources");
    addCommandOptions(*encrypt, args);
    addCommandOptions(*decrypt, args);
    if (const auto option = emptyOptionValue(argv)) {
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
        return run(args);
    } catch (const UsageError& usage) {
        std::cerr << "qandor-cli: " << usage.message << '\n';
        return kUsageError;
    } catch (const std::exception& error) {
        // The same words the window's error box shows.
        std::cerr << "qandor-cli: " << core::withFullStop(error.what()) << '\n';
        return kSomeFailed;
    }
}
