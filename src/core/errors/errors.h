// SPDX-License-Identifier: GPL-3.0-or-later
// The errors of the file services, the refusals that stop a command before it touches a file,
// and the codes by which every error with a text of its own travels to the user.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qandor::core {

// The numbered codes that carry a fixed text; any other code reads "I/O error N".
namespace io {
inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
} // namespace io

// Every error the user is told of that has a text of its own, whichever layer raises it: the
// program's one table of English texts (errorText) is keyed by it, the window translates by it,
// and its translation test walks it from the first code to kCount.
enum class ErrorCode : unsigned char {
    // I/O errors with a fixed text (EInOutError; their numbers are the io codes above)
    FileNotFound,
    InvalidFilename,
    TooManyOpenFiles,
    AccessDenied,
    ReadBeyondEnd,
    DiskFull,
    InvalidNumericInput, // nothing raises it; the table keeps its text
    // Refusals of the file services (ERefused)
    DestinationIsSource,
    DestinationIsKey,
    // Replacing such a file would split it from its other names, and writing into it in place
    // would lose the safe write: the command stops before anything is written.
    DestinationHasLinks,
    // Outputs get their names only while free, or in place of the one file the user agreed to
    // replace: anything else that has the name (another output of the same batch, a file made
    // while the command ran, a name that differs only in case) is kept.
    DestinationTaken,
    // Windows lets a program keep others from a file it has open, and a file open anywhere cannot
    // be replaced: the command stops with the old file as it was instead of an unexplained number.
    DestinationInUse,
    NameTaken,
    PasswordFileTooLong,
    PasswordFileNotText,
    KeyFolderMissing,
    KeyFileIsAFolder,
    // The log's date and time (ECoded)
    DateTimeUnformattable,
    // Refusals of the command path
    DestinationIsLog,
    // Encrypting with such a key would make data that nothing can turn back.
    KeyCannotDecrypt,
    // Refusals and failures that only a batch meets
    DestinationIsABatchSource,
    SameDestinationTwice,
    DestinationIsAFolder,
    DestinationNameTooLong,
    DestinationFolderGone,
    kCount // not an error: the number of codes
};

// The English text of `code`, without a final full stop (the display adds it).
const char* errorText(ErrorCode code);

// The code of an I/O error number that has a fixed text; nullopt for any other number.
std::optional<ErrorCode> ioErrorCode(int io);

// The text shown for an I/O error number: its fixed text, or "I/O error N".
std::string ioErrorText(int io);

// The I/O error of the file services. Code and text are fixed where it is raised.
class EInOutError final : public std::runtime_error {
public:
    explicit EInOutError(int code) : std::runtime_error(ioErrorText(code)), m_code(code) {}
    // For a system error number outside the table: its text is built from the number, never
    // looked up, so errno 5 (EIO) reads "I/O error 5" and not the text of code 5.
    static EInOutError fromSystemCode(int err);
    int ErrorCode() const noexcept { return m_code; }
    // The code of its fixed text; nullopt when it reads "I/O error N".
    std::optional<core::ErrorCode> code() const noexcept
    {
        return m_numbered ? std::nullopt : ioErrorCode(m_code);
    }

private:
    EInOutError(int code, const std::string& text)
        : std::runtime_error(text), m_code(code), m_numbered(true)
    {}
    int m_code;
    bool m_numbered = false;
};

// Maps a failed system call's error number on `name` to the error the user sees: errno on Linux,
// GetLastError() on Windows (system_errors_posix.cpp, system_errors_win32.cpp).
EInOutError ioErrorFromErrno(int err, const std::filesystem::path& name);
// The same for an error code of std::filesystem, whose category tells how to read its number:
// always errno on Linux; on Windows the C runtime's errno or GetLastError(), call by call.
EInOutError ioErrorFromCode(const std::error_code& code, const std::filesystem::path& name);
// Raises that error: the one way a failed system call becomes an exception.
[[noreturn]] void raiseSystemError(int err, const std::filesystem::path& name);

// An error raised by its code, with the code's English text as what().
class ECoded : public std::runtime_error {
public:
    explicit ECoded(core::ErrorCode code) : std::runtime_error(errorText(code)), m_code(code) {}
    core::ErrorCode code() const noexcept { return m_code; }

private:
    core::ErrorCode m_code;
};

// A command refused before anything is read or written (not an I/O error: it has no number).
class ERefused final : public ECoded {
public:
    using ECoded::ECoded;
};

// Raised inside a cipher routine when its stop flag is set; the destination is left untouched.
class ECancelled final : public std::runtime_error {
public:
    ECancelled() : std::runtime_error("Cancelled") {}
};

// What went wrong with a file, kept until it is shown: by code where the error has a text of its
// own, as the number of an I/O error that has none ("I/O error N"), or as a text no table holds
// (another exception's own, or a tool's). Texts are kept without their final full stop.
class Fault {
public:
    // Implicit: a code is a fault.
    Fault(core::ErrorCode code) : m_code(code) {}
    static Fault ioNumber(int number);
    static Fault ownText(std::string english);

    std::optional<core::ErrorCode> code() const noexcept { return m_code; }
    std::optional<int> number() const noexcept { return m_number; }
    // The English text, without a final full stop.
    std::string english() const;

    bool operator==(const Fault&) const = default;

private:
    Fault() = default;
    std::optional<core::ErrorCode> m_code;
    std::optional<int> m_number;
    std::string m_text;
};

// The fault an exception stands for (an I/O error of std::filesystem by its system code).
Fault faultOf(const std::exception& error);

// The message as it is shown: `stop` (the language's full stop, UTF-8) is added unless the text
// already ends in it or in a character whose code is at most that of ".".
std::string withFullStop(std::string text, std::string_view stop = ".");

} // namespace qandor::core
