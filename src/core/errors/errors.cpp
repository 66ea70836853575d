// SPDX-License-Identifier: GPL-3.0-or-later
// Error texts: the one table of English texts of the program's error codes.
#include "core/errors/errors.h"

#include <utility>

namespace qandor::core {

namespace {

// Turns errors into the English texts the user reads, and exceptions into Fault values that can be
// kept and shown later. An I/O number goes through ioErrorCode to an ErrorCode and from there to
// errorText, and numbers without a code fall back to the numbered text built here. faultOf sorts a
// caught exception into a code, a number or a plain text, and Fault::english turns that back into
// words. withFullStop finishes a message for display.
std::string numberedText(int code)
{
    return "I/O error " + std::to_string(code);
}

} // namespace

const char* errorText(ErrorCode code)
{
    // There is no default label, so a compiler that checks switches over enums can report a code
    // added without a text. kCount, or a value outside the enum, falls through to the text at the
    // end.
    switch (code) {
    case ErrorCode::FileNotFound:
        return "File not found";
    case ErrorCode::InvalidFilename:
        return "Invalid filename";
    case ErrorCode::TooManyOpenFiles:
        return "Too many open files";
    case ErrorCode::AccessDenied:
        return "File access denied";
    case ErrorCode::ReadBeyondEnd:
        return "Read beyond end of file";
    case ErrorCode::DiskFull:
        return "Disk full";
    case ErrorCode::InvalidNumericInput:
        return "Invalid numeric input";
    case ErrorCode::DestinationIsSource:
        return "The destination is the source file";
    case ErrorCode::DestinationIsKey:
        return "The destination is the key file";
    case ErrorCode::DestinationHasLinks:
        return "The destination has other hard links";
    case ErrorCode::DestinationTaken:
        return "The destination already exists and was left as it is";
    case ErrorCode::DestinationInUse:
        return "The destination is open in another program";
    case ErrorCode::NameTaken:
        return "A file with that name already exists";
    case ErrorCode::PasswordFileTooLong:
        return "The password file holds more than 1 MiB";
    case ErrorCode::PasswordFileNotText:
        return "The password file is neither UTF-8 text nor UTF-16 text with a byte order mark";
    case ErrorCode::KeyFolderMissing:
        return "Its folder does not exist";
    case ErrorCode::KeyFileIsAFolder:
        return "It is a folder";
    case ErrorCode::DateTimeUnformattable:
        return "The system cannot format the date and time";
    case ErrorCode::DestinationIsLog:
        return "The destination is the log file";
    case ErrorCode::KeyCannotDecrypt:
        return "The key file cannot decrypt what it encrypts, so nothing was encrypted with it";
    case ErrorCode::DestinationIsABatchSource:
        return "The destination is one of the files to process";
    case ErrorCode::SameDestinationTwice:
        return "Another file of this batch has the same destination";
    case ErrorCode::DestinationIsAFolder:
        return "A folder has the destination's name";
    case ErrorCode::DestinationNameTooLong:
        return "The destination's name is too long for its folder";
    case ErrorCode::DestinationFolderGone:
        return "The destination's folder was removed while the file was written";
    case ErrorCode::kCount:
        break;
    }
    return "Unknown error";
}

// Number 2 gives FileNotFound, while 7 gives nullopt, which ioErrorText turns into "I/O error 7".
std::optional<ErrorCode> ioErrorCode(int io)
{
    switch (io) {
    case io::kFileNotFound:
        return ErrorCode::FileNotFound;
    case io::kInvalidFilename:
        return ErrorCode::InvalidFilename;
    case io::kTooManyOpenFiles:
        return ErrorCode::TooManyOpenFiles;
    case io::kAccessDenied:
        return ErrorCode::AccessDenied;
    case io::kReadBeyondEnd:
        return ErrorCode::ReadBeyondEnd;
    case io::kDiskFull:
        return ErrorCode::DiskFull;
    case 106:
        return ErrorCode::InvalidNumericInput;
    default:
        return std::nullopt;
    }
}

std::string ioErrorText(int io)
{
    const std::optional<ErrorCode> code = ioErrorCode(io);
    return code ? errorText(*code) : numberedText(io);
}

EInOutError EInOutError::fromSystemCode(int err)
{
    // The braces pick the private two-argument constructor, which sets m_numbered. code() then
    // stays empty even when err equals a table number such as 5.
    return {err, numberedText(err)};
}

void raiseSystemError(int err, const std::filesystem::path& name)
{
    throw ioErrorFromErrno(err, name);
}

// The number is not looked up: ioNumber(2) reads "I/O error 2" and does not compare equal to
// Fault(ErrorCode::FileNotFound).
Fault Fault::ioNumber(int number)
{
    Fault fault;
    fault.m_number = number;
    return fault;
}

Fault Fault::ownText(std::string english)
{
    Fault fault;
    fault.m_text = std::move(english);
    return fault;
}

// A Fault is built with just one of code, number or text, so the first one found is the answer;
// the text comes last because a plain string has no unset state.
std::string Fault::english() const
{
    if (m_code) {
        return errorText(*m_code);
    }
    if (m_number) {
        return numberedText(*m_number);
    }
    return m_text;
}

Fault faultOf(const std::exception& error)
{
    if (const auto* io = dynamic_cast<const EInOutError*>(&error)) {
        if (const std::optional<ErrorCode> code = io->code()) {
            return *code;
        }
        return Fault::ioNumber(io->ErrorCode());
    }
    // The cast matches derived classes too, so an ERefused keeps its code here.
    if (const auto* coded = dynamic_cast<const ECoded*>(&error)) {
        return coded->code();
    }
    if (const auto* system = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        // Recurses once at most, since the mapped error is an EInOutError and the first branch
        // returns. Only the first path of a two-path operation is passed on.
        return faultOf(ioErrorFromCode(system->code(), system->path1()));
    }
    // ECancelled also ends here, as the text "Cancelled".
    return Fault::ownText(error.what());
}

// "Disk full" gains a stop, but "Done!" stays as it is, since "!" (33) is below "." (46); "?" (63)
// is above it and gains one. The unsigned casts keep UTF-8 bytes from comparing as negative where
// char is signed. The ends_with test prevents doubling a multi-byte stop, whose last byte is above
// "." as well. Empty text stays empty.
std::string withFullStop(std::string text, std::string_view stop)
{
    // The last byte of a character beyond ASCII is above "." in UTF-8, as the character is.
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.') &&
        !text.ends_with(stop)) {
        text += stop;
    }
    return text;
}

} // namespace qandor::core
