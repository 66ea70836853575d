// SPDX-License-Identifier: GPL-3.0-or-later
// How a failed system call's GetLastError() becomes the error the user sees, on Windows.
//
// The table's first codes are the Windows codes themselves (2 file not found, 3 path not found,
// 4 too many open files, 5 access denied), so most errors pass straight through; the rest are the
// Windows forms of what Linux maps to the same codes.
#include "core/errors/errors.h"

#include <windows.h>

#include <cerrno>

namespace qandor::core {

EInOutError ioErrorFromErrno(int err, const std::filesystem::path& /*name*/)
{
    switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
        return EInOutError(io::kFileNotFound);
    case ERROR_PATH_NOT_FOUND:
    // A name the system cannot take, or one component too long: ENAMETOOLONG's twins.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return EInOutError(io::kInvalidFilename);
    case ERROR_TOO_MANY_OPEN_FILES:
        return EInOutError(io::kTooManyOpenFiles);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: // a write-protected medium: EROFS's twin
        return EInOutError(io::kAccessDenied);
    case ERROR_HANDLE_EOF:
        return EInOutError(io::kReadBeyondEnd);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return EInOutError(io::kDiskFull);
    default:
        return EInOutError::fromSystemCode(err);
    }
}

EInOutError ioErrorFromCode(const std::error_code& code, const std::filesystem::path& name)
{
    if (code.category() == std::system_category()) {
        return ioErrorFromErrno(code.value(), name);
    }
    // The C runtime's errno (libstdc++ reads folders with _wopendir, makes them with _wmkdir):
    // its Windows twin, so both give the same words.
    switch (code.value()) {
    case ENOENT: {
        std::error_code ec;
        const auto folder =
            name.parent_path().empty() ? std::filesystem::path(".") : name.parent_path();
        return ioErrorFromErrno(std::filesystem::is_directory(folder, ec) ? ERROR_FILE_NOT_FOUND
                                                                          : ERROR_PATH_NOT_FOUND,
                                name);
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return ioErrorFromErrno(ERROR_INVALID_NAME, name);
    case EMFILE:
    case ENFILE:
        return ioErrorFromErrno(ERROR_TOO_MANY_OPEN_FILES, name);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ioErrorFromErrno(ERROR_ACCESS_DENIED, name);
    case ENOSPC:
    case EFBIG:
        return ioErrorFromErrno(ERROR_DISK_FULL, name);
    default:
        return EInOutError::fromSystemCode(code.value());
    }
}

} // namespace qandor::core
