// SPDX-License-Identifier: GPL-3.0-or-later
// The tools' entry on Linux: arguments and names are bytes, passed through as they are.
#include "entry.h"

#include <clocale>

int main(int argc, char** argv)
{
    // A log entry is dated in the user's formats, as the window dates it (it sets the whole
    // locale): LC_TIME only, so that nothing else the tools write follows the locale and their
    // output stays the same bytes everywhere. Windows needs nothing here: the log asks the system
    // for the user's formats there.
    std::setlocale(LC_TIME, "");
    return qandor::tools::toolMain(std::vector<std::string>(argv + 1, argv + argc));
}

namespace qandor::tools {

std::filesystem::path pathFromArgument(std::string_view argument)
{
    return {std::string(argument)};
}

std::string pathText(const std::filesystem::path& name)
{
    return name.native();
}

} // namespace qandor::tools
