// qandor-cli's password: from a password file or typed on the terminal, as UTF-16 code units.
#pragma once

#include "cli_options.h"

#include <atomic>
#include <optional>
#include <string>

namespace qandor::tools::cli {

// Fills `password` from the password file or from the terminal, as the options ask. Returns the
// exit status instead when the program must end here.
std::optional<int> takePassword(const Arguments& args, std::u16string& password,
                                const std::atomic<bool>& stop);

} // namespace qandor::tools::cli
