// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-keygen: makes new key files for Qandor, and checks whether a key file is usable.
#include "core/errors/errors.h"
#include "core/keys/keygen.h"
#include "core/keys/keyring.h"
#include "core/secrets/process.h"
#include "entry.h"
#include "key_report.h"
#include "version_text.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace core = qandor::core;
namespace tools = qandor::tools;
namespace fs = std::filesystem;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

void printUsage(std::ostream& out)
{
    const std::string keyName = tools::pathText(core::defaultKeyFileName());
    out << "Usage: qandor-keygen [PATH]\n"
           "       qandor-keygen --check PATH\n"
           "       qandor-keygen --help | --version\n"
           "\n"
           "Makes a new Qandor key file of 131,072 bytes from the system's random source. Without\n"
           "PATH it is "
        << keyName << " in the current folder; a PATH that is a folder gets " << keyName
        << "\n"
           "inside it. An existing file is never replaced. Only you can read the new file: keep\n"
           "it safe and keep a copy, as files encrypted with it cannot be decrypted without it.\n"
           "\n"
           "--check PATH tells whether a key file can encrypt and decrypt back (exit status 0)\n"
           "or names the first row that breaks it (exit status 1).\n";
}

// --help and --version answer on standard output and end the run; true when ARG was one.
bool printsInformation(std::string_view arg)
{
    if (arg == "--help" || arg == "-h") {
        printUsage(std::cout);
        return true;
    }
    if (arg == "--version") {
        std::cout << tools::versionText("qandor-keygen");
        return true;
    }
    return false;
}

// Where the user would look for the file: an absolute name without "." or "..".
std::string shown(const fs::path& name)
{
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string text(1, '"');
    // A name Windows takes as it is ("\\?\Z:\...") or as a device's (NUL) is shown as given:
    // made absolute, the first would read "Z:\?\Z:\..." and the second "\NUL".
    const fs::path::string_type verbatim = fs::path("//").make_preferred().native();
    if (name.native().starts_with(verbatim) || fs::absolute(name).native().starts_with(verbatim)) {
        text += tools::pathText(name);
        text += '"';
        return text;
    }
    fs::path full = fs::absolute(name).lexically_normal();
    if (!full.has_filename() && full.has_relative_path()) {
        full = full.parent_path(); // "/a/b/" -> "/a/b"
    }
    text += tools::pathText(full);
    text += '"';
    return text;
}

// An error's text as the second half of a sentence: "File access denied" -> "file access denied",
// "A file ..." -> "a file ...", while "I/O error 5" keeps its capitals.
std::string cause(std::string text)
{
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        (std::islower(static_cast<unsigned char>(text[1])) || text[1] == ' ')) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

int make(const std::optional<fs::path>& argument)
{
    fs::path name = argument.value_or(core::defaultKeyFileName());
    std::error_code ec;
    if (argument && fs::is_directory(*argument, ec)) {
        name = *argument / core::defaultKeyFileName();
    }
    try {
        core::makeKeyFile(name);
    } catch (const std::exception& error) {
        std::cerr << "Cannot make the key file " << shown(name) << ": " << cause(error.what())
                  << ".\n";
        return kFailed;
    }
    std::cout << "Made the key file " << shown(name) << " ("
              << tools::withThousands(core::kKeyFileSize) << " bytes, readable only by you).\n";
    return 0;
}

int check(const fs::path& name)
{
    core::KeyCheck verdict;
    try {
        verdict = core::checkKeyFile(name);
    } catch (const std::exception& error) {
        std::cerr << "Cannot check the key file " << shown(name) << ": " << cause(error.what())
                  << ".\n";
        return kFailed;
    }
    std::cout << "The key file " << shown(name) << " is " << tools::describe(verdict) << ".\n";
    return verdict.usable() ? 0 : kFailed;
}

} // namespace

int qandor::tools::toolMain(const std::vector<std::string>& args)
{
    try {
        core::hardenProcess();
    } catch (const std::exception& error) {
        std::cerr << "qandor-keygen: " << error.what() << '\n';
        return kFailed;
    }
    bool checking = false;
    bool optionsEnd = false;
    std::vector<fs::path> paths;
    for (const std::string_view arg : args) {
        if (!optionsEnd && printsInformation(arg)) {
            return 0;
        }
        if (!optionsEnd && arg == "--check") {
            checking = true;
        } else if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg.size() > 1 && arg.starts_with('-')) {
            std::cerr << "qandor-keygen: unknown option " << arg << "\n\n";
            printUsage(std::cerr);
            return kUsageError;
        } else {
            paths.push_back(tools::pathFromArgument(arg));
        }
    }
    const bool emptyName = !paths.empty() && paths.front().empty();
    if (paths.size() > 1 || (checking && paths.empty()) || emptyName) {
        std::cerr << "qandor-keygen: "
                  << (paths.size() > 1 ? "give one PATH at most"
                      : emptyName      ? "the PATH is empty"
                                       : "--check needs the PATH of a key file")
                  << "\n\n";
        printUsage(std::cerr);
        return kUsageError;
    }
    const std::optional<fs::path> path =
        paths.empty() ? std::nullopt : std::optional<fs::path>(paths.front());
    return checking ? check(*path) : make(path);
}
