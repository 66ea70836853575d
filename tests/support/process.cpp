// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes for tests: what every system shares.
#include "support/process.h"

namespace qandor::test {

std::string shown(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        const bool quote = argument.empty() || argument.find(' ') != std::string::npos;
        line += (line.empty() ? "" : " ") + (quote ? "'" + argument + "'" : argument);
    }
    return line;
}

} // namespace qandor::test
