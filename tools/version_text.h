// SPDX-License-Identifier: GPL-3.0-or-later
// What every tool prints for --version: its name, the release, and the licence it comes under.
#pragma once

#include <string>
#include <string_view>

namespace qandor::tools {

// "qandor-cli 1.0.0\n" followed by the copyright and licence lines, newline-terminated.
std::string versionText(std::string_view program);

} // namespace qandor::tools
