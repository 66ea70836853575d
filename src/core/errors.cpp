// Error texts and the mapping from system error numbers to the program's I/O error codes.
#include "core/errors.h"

#include <cerrno>
#include <system_error>

namespace qandor::core {

namespace {

std::string numberedText(int code)
{
    return "I/O error " + std::to_string(code);
}

} // namespace

EInOutError EInOutError::fromSystemCode(int err)
{
    return {err, numberedText(err)};
}

std::string ioErrorText(int code)
{
    switch (code) {
    case io::kFileNotFound:
        return "File not found";
    case io::kInvalidFilename:
        return "Invalid filename";
    case io::kTooManyOpenFiles:
        return "Too many open files";
    case io::kAccessDenied:
        return "File access denied";
    case io::kReadBeyondEnd:
        return "Read beyond end of file";
    case io::kDiskFull:
        return "Disk full";
    case io::kInvalidNumericInput:
        return "Invalid numeric input";
    default:
        return numberedText(code);
    }
}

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

void raiseSystemError(int err, const std::filesystem::path& name)
{
    throw ioErrorFromErrno(err, name);
}

std::string withFullStop(std::string text)
{
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

} // namespace qandor::core
