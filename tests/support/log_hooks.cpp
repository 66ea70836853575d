// SPDX-License-Identifier: GPL-3.0-or-later
// The log's test seams.
#include "support/log_hooks.h"

#include "log/log.h"

namespace qandor::test {

LogHooks::LogHooks(const std::filesystem::path& program,
                   std::optional<std::chrono::system_clock::time_point> at)
{
    log::setExecutablePath(program);
    if (at) {
        // The lambda keeps its own copy of the moment, so the clock outlives the constructor's
        // argument and gives the same time at every reading.
        log::setClock([when = *at] { return when; });
    }
}

LogHooks::~LogHooks()
{
    resetLogHooks();
}

void resetLogHooks()
{
    log::setClock({});
    log::setExecutablePath({});
}

} // namespace qandor::test
