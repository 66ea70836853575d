// SPDX-License-Identifier: GPL-3.0-or-later
// Error texts: the one table of the program's I/O error codes.
#include "core/errors.h"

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
    case 106: // nothing raises it; the table keeps its text
        return "Invalid numeric input";
    default:
        return numberedText(code);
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
