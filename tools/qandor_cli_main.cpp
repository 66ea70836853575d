// SPDX-License-Identifier: GPL-3.0-or-later
// The installed qandor-cli: the program, unwatched.
#include "cli_program.h"
#include "entry.h"

int qandor::tools::toolMain(const std::vector<std::string>& args)
{
    return cli::program(args);
}
