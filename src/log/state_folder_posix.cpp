// SPDX-License-Identifier: GPL-3.0-or-later
// The state folder on POSIX systems, after the XDG Base Directory rules.
#include "core/errors/errors.h"
#include "log/state_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qandor::log::platform {

namespace fs = std::filesystem;

namespace {

// An environment variable naming a folder, when it holds an absolute path. The XDG rules call a
// relative one invalid, to be ignored as if unset.
const char* absoluteFolderVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

fs::path homeFolder()
{
    if (const char* home = absoluteFolderVariable("HOME")) {
        return home;
    }
    // No HOME (a service, `env -i`): the account's home folder.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    throw core::EInOutError(core::io::kAccessDenied);
}

bool isFolder(const fs::path& name)
{
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

fs::path stateFolder()
{
    if (const char* state = absoluteFolderVariable("XDG_STATE_HOME")) {
        return fs::path(state) / "qandor";
    }
    return homeFolder() / ".local" / "state" / "qandor";
}

void makeFolder(const fs::path& folder)
{
    // Asked first: making an existing folder in a parent the user may not write fails with
    // EACCES on some systems, and an existing folder needs nothing.
    if (isFolder(folder)) {
        return;
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return;
    }
    int err = errno;
    const fs::path parent = folder.parent_path();
    if (err == ENOENT && !parent.empty() && parent != folder) {
        makeFolder(parent);
        if (::mkdir(folder.c_str(), 0700) == 0) {
            return;
        }
        err = errno;
    }
    if (err == EEXIST) {
        if (isFolder(folder)) {
            return; // made meanwhile by another program
        }
        throw core::EInOutError(core::io::kAccessDenied);
    }
    throw core::ioErrorFromErrno(err, folder);
}

bool mayWrite(const fs::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
    }
    if (errno != ENOENT) {
        return false;
    }
    // Creating a file takes writing to the folder and passing through it.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace qandor::log::platform
