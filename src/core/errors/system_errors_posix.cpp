// SPDX-License-Identifier: GPL-3.0-or-later
// How a failed system call's errno becomes the error the user sees, on Linux.
#include "core/errors/errors.h"

#include <cerrno>
#include <system_error>

namespace qandor::core {

EInOutError ioErrorFromErrno(int err, const std::filesystem::path& name)
{
    switch (err) {
    case ENOENT: {
        // A missing file in an existing folder is "not found"; a missing folder makes the
        // name itself invalid.
        std::error_code ec;
        const auto folder =
            name.parent_path().empty() ? std::filesystem::path(".") : name.parent_path();
        return EInOutError(std::filesystem::is_directory(folder, ec) ? io::kFileNotFound
                                                                     : io::kInvalidFilename);
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return EInOutError(io::kInvalidFilename);
    case EMFILE:
    case ENFILE:
        return EInOutError(io::kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return EInOutError(io::kAccessDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return EInOutError(io::kDiskFull);
    default:
        return EInOutError::fromSystemCode(err);
    }
}

EInOutError ioErrorFromCode(const std::error_code& code, const std::filesystem::path& name)
{
    return ioErrorFromErrno(code.value(), name);
}

} // namespace qandor::core
