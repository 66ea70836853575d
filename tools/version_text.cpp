// SPDX-License-Identifier: GPL-3.0-or-later
// The release comes from CMake's project(VERSION), so every tool and package shows the same one.
#include "version_text.h"

namespace qandor::tools {

std::string versionText(std::string_view program)
{
    std::string text(program);
    text += " " QANDOR_VERSION "\n"
            "Copyright 2026 The Qandor developers\n"
            "License GPL-3.0-or-later: GNU GPL version 3 or later "
            "<https://www.gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

} // namespace qandor::tools
