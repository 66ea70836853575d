// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-bench: runs one cipher command on files through the window's command path, for
// benchmarks and outside checks. A developer tool: the program itself has no command line.
#include "command/command.h"
#include "core/cipher/cipher_fast.h"
#include "core/cipher/stream.h"
#include "core/errors/errors.h"
#include "core/keys/keyring.h"
#include "core/keys/password.h"
#include "core/secrets/process.h"
#include "entry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace core = qandor::core;
namespace fs = std::filesystem;

// Encrypts or decrypts one file per run and can print how the cipher's work was divided. toolMain
// answers a lone help flag itself; otherwise parse turns the arguments into Arguments, the process
// is hardened, and run reads the password, opens a session and processes the file. The exit status
// is 0 on success, 2 for a wrong command line or a password file that is not text, and 1 for other
// errors caught in toolMain.
constexpr int kUsageError = 2;

// parse makes the key, source and destination names absolute, but keeps the password file's name
// as it was given. A threads value of 0 means that --threads was absent, since parse refuses a
// typed 0.
struct Arguments {
    core::Direction direction = core::Direction::Encrypt;
    fs::path keyFile;
    fs::path source;
    fs::path destination;
    std::optional<fs::path> passwordFile;
    unsigned threads = 0;
    bool stats = false;
};

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake.
void printUsage(std::ostream& out)
{
    out << "usage: qandor-bench encrypt|decrypt KEYFILE SOURCE DEST [--password-file FILE] "
           "[--threads N] [--stats] [--]\n";
}

// Returns nullopt for any mistake, without saying which. Options may stand before, between or
// after the four positional arguments, and a repeated option keeps its last value.
std::optional<Arguments> parse(const std::vector<std::string>& args)
{
    Arguments parsed;
    std::vector<std::string_view> positional;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Only two dashes mark an option, so "-x" is positional even before "--".
        if (optionsEnd || !arg.starts_with("--")) {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true; // a file may be named "--dst"
        } else if (arg == "--password-file" && i + 1 < args.size() && !args[i + 1].empty()) {
            // The value is consumed here whatever it looks like, so "--password-file --stats"
            // names a file called "--stats". A missing or empty value fails the condition above
            // and ends in the last branch, which refuses it.
            parsed.passwordFile = qandor::tools::pathFromArgument(args[++i]);
        } else if (arg == "--threads" && i + 1 < args.size()) {
            const std::string_view value = args[++i];
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), parsed.threads);
            // The whole text must be a number above zero. "8x" stops before its end, "-1" and ""
            // are no unsigned number, and one too large for the type sets ec.
            if (ec != std::errc() || end != value.data() + value.size() || parsed.threads == 0) {
                return std::nullopt;
            }
        } else if (arg == "--stats") {
            parsed.stats = true;
        } else {
            return std::nullopt;
        }
    }
    // An empty name would name the current folder once made absolute.
    if (positional.size() != 4 ||
        std::any_of(positional.begin(), positional.end(), [](auto arg) { return arg.empty(); })) {
        return std::nullopt;
    }
    // The command word is the first positional argument, matched exactly and in lower case.
    if (positional[0] == "encrypt") {
        parsed.direction = core::Direction::Encrypt;
    } else if (positional[0] == "decrypt") {
        parsed.direction = core::Direction::Decrypt;
    } else {
        return std::nullopt;
    }
    // Absolute names, so the name-length rule counts the full path as the window would.
    parsed.keyFile = fs::absolute(qandor::tools::pathFromArgument(positional[1]));
    parsed.source = fs::absolute(qandor::tools::pathFromArgument(positional[2]));
    parsed.destination = fs::absolute(qandor::tools::pathFromArgument(positional[3]));
    return parsed;
}

// How the encryption's segments went: merged sets, and what was left to the plain chain.
void printStats(const core::CipherStats& stats, std::uintmax_t total)
{
    // Gives 0 for an empty whole, so an empty file or a run without segments prints 0.0% instead
    // of dividing by zero.
    const auto percent = [](std::uint64_t part, std::uint64_t whole) {
        return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    };
    const std::uint64_t segments = stats.segments;
    const std::uint64_t merged = stats.merged;
    const std::uint64_t chain = stats.chainBytes;
    const std::uint64_t runs = stats.runBytes;
    // The shares have different bases: merged is counted against the segments, but chain and run
    // bytes against the file's size. So 3 merged of 8 segments shows 37.5%. The casts make the
    // arguments fit %llu on platforms where the 64-bit type is another one.
    std::printf("segments %llu, merged %llu (%.1f%%) after %.0f bytes on average; plain chain "
                "%llu bytes (%.1f%%), of which runs of one byte taken by their period %llu "
                "(%.1f%%)\n",
                static_cast<unsigned long long>(segments), static_cast<unsigned long long>(merged),
                percent(merged, segments),
                merged == 0 ? 0.0
                            : static_cast<double>(stats.mergeSteps) / static_cast<double>(merged),
                static_cast<unsigned long long>(chain), percent(chain, total),
                static_cast<unsigned long long>(runs), percent(runs, total));
}

int run(const Arguments& args)
{
    core::Password password;
    // Without --password-file the password stays as it was constructed, and the session is given
    // that.
    if (args.passwordFile) {
        try {
            password = core::readPassword(*args.passwordFile);
        } catch (const core::ERefused& refusal) {
            // Only a file that is not text counts as wrong usage; other refusals are rethrown
            // unchanged for the caller to report.
            if (refusal.code() != core::ErrorCode::PasswordFileNotText) {
                throw;
            }
            std::cerr << "qandor-bench: " << refusal.what() << '\n';
            return kUsageError;
        }
    }
    // Declared before the session that is given it, so it is destroyed after the session.
    core::packet sendme;
    // No log: this is a tool for measurements and scripts, not a user's command.
    qandor::command::Session session(args.direction, args.keyFile, std::move(password),
                                     std::nullopt, sendme);
    core::CipherOptions options;
    options.threads = args.threads;
    core::CipherStats stats;
    // The cipher gets a place for its counts only when asked. stats is a local of this function,
    // so the pointer holds for the process call below.
    if (args.stats) {
        options.stats = &stats;
    }
    session.process(args.source, args.destination, options);
    // Printed only once processing has succeeded, as a failure leaves by exception. The source's
    // size is read at this point as the base for the percentages.
    if (args.stats && args.direction == core::Direction::Encrypt) {
        printStats(stats, fs::file_size(args.source));
    } else if (args.stats) {
        std::printf("decryption: every byte stands alone, no segments to merge\n");
    }
    return 0;
}

} // namespace

int qandor::tools::toolMain(const std::vector<std::string>& args)
{
    // Help counts only as the sole argument; next to others, "--help" is refused by parse as an
    // unknown option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        printUsage(std::cout);
        return 0;
    }
    const auto parsed = parse(args);
    if (!parsed) {
        printUsage(std::cerr);
        return kUsageError;
    }
    try {
        // Comes before run, so the process is hardened before the password file or the key is
        // read.
        core::hardenProcess();
        return run(*parsed);
    } catch (const std::exception& error) {
        // The same words the window's error box would show.
        std::cerr << core::withFullStop(error.what()) << '\n';
        return 1;
    }
}
