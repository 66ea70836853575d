// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli as a whole, given its arguments: run by the installed program's entry, and by the
// tests' copy of the program, which watches its batches.
#pragma once

#include "command/batch.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace qandor::tools::cli {

// Told on the batch's thread where a batch is, as the progress bar is; `stop` is the flag Ctrl-C
// and SIGTERM set.
using BatchWatch =
    std::function<void(const command::BatchProgress& at, const std::atomic<bool>& stop)>;

// The program's exit status for the arguments after its name.
int program(const std::vector<std::string>& argv, const BatchWatch& watch = {});

} // namespace qandor::tools::cli
