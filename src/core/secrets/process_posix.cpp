// SPDX-License-Identifier: GPL-3.0-or-later
// Process hygiene on Linux (signal disposition, resource limit, the dumpable flag) and where the
// running program lies.
#include "core/errors/errors.h"
#include "core/secrets/process.h"
#include "core/text/paths.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

namespace qandor::core {

namespace {

void check(bool succeeded, const char* what)
{
    if (!succeeded) {
        throw std::system_error(errno, std::system_category(), what);
    }
}

} // namespace

void hardenProcess()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    check(::sigaction(SIGXFSZ, &ignore, nullptr) == 0, "sigaction(SIGXFSZ)");
    const rlimit noCore{0, 0};
    check(::setrlimit(RLIMIT_CORE, &noCore) == 0, "setrlimit(RLIMIT_CORE)");
    check(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0, "prctl(PR_SET_DUMPABLE)");
}

std::filesystem::path executablePath()
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw ioErrorFromErrno(ec.value(), "/proc/self/exe");
    }
    return self;
}

} // namespace qandor::core
