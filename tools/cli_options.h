// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's command line: the options it takes, and the checks made on them before any file is
// touched.
#pragma once

#include "core/keys/keyring.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qandor::tools::cli {

constexpr int kAllWritten = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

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

// Throws UsageError for names that cannot be files, and for --output with several sources.
void check(const Arguments& args);

// A folder among the sources needs --recursive, and has no single output for --output.
void checkFolders(const Arguments& args);

// CLI11 takes "--key=" as a key named "", which cannot be told from no key afterwards.
std::optional<std::string> emptyOptionValue(const std::vector<std::string>& argv);

void addCommandOptions(CLI::App& sub, Arguments& args);

} // namespace qandor::tools::cli
