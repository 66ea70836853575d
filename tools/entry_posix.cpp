// SPDX-License-Identifier: GPL-3.0-or-later
// The tools' entry on Linux: arguments and names are bytes, passed through as they are.
#include "entry.h"

int main(int argc, char** argv)
{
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
