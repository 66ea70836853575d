// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's password: from a password file or typed on the terminal, as UTF-16 code units in
// the password's own wiped block.
#pragma once

#include "cli_options.h"
#include "core/keys/password.h"

#include <atomic>
#include <optional>

namespace qandor::tools::cli {

inline constexpr const char* kPasswordFileEmpty =
    "The password file is empty; leave out --password-file for no password";

// Fills `password` from the password file or from the terminal, as the options ask. Returns the
// exit status instead when the program must end here.
std::optional<int> takePassword(const Arguments& args, core::Password& password,
                                const std::atomic<bool>& stop);

} // namespace qandor::tools::cli
