// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' copy of qandor-cli: with QANDOR_CLI_TEST_HOLD=FILE set, once the second file of a
// batch has done its first buffer it creates FILE and waits (a minute at most) for a stop signal,
// so a test can interrupt a batch in the middle of a file whatever the machine's speed.
#include "cli_program.h"
#include "entry.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

void holdInTheSecondFile(const qandor::command::BatchProgress& at, const std::atomic<bool>& stop)
{
    static bool held = false;
    const char* marker = std::getenv("QANDOR_CLI_TEST_HOLD");
    if (marker == nullptr || held || at.index != 1 || at.fileDone == 0) {
        return;
    }
    held = true;
    {
        const std::ofstream created{qandor::tools::pathFromArgument(marker)};
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

int qandor::tools::toolMain(const std::vector<std::string>& args)
{
    return cli::program(args, holdInTheSecondFile);
}
