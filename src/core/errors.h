// SPDX-License-Identifier: GPL-3.0-or-later
// The errors of the file services, and the refusals that stop a command before it touches a file.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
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

// The text shown for an I/O error code: the one table of texts in the program.
std::string ioErrorText(int code);

// The I/O error of the file services. Code and text are fixed where it is raised.
class EInOutError final : public std::runtime_error {
public:
    explicit EInOutError(int code) : std::runtime_error(ioErrorText(code)), m_code(code) {}
    // For a system error number outside the table: its text is built from the number, never
    // looked up, so errno 5 (EIO) reads "I/O error 5" and not the text of code 5.
    static EInOutError fromSystemCode(int err);
    int ErrorCode() const noexcept { return m_code; }

private:
    EInOutError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int m_code;
};

// Maps a failed system call's error number on `name` to the error the user sees: errno on Linux,
// GetLastError() on Windows (system_errors_posix.cpp, system_errors_win32.cpp).
EInOutError ioErrorFromErrno(int err, const std::filesystem::path& name);
// The same for an error code of std::filesystem, whose category tells how to read its number:
// always errno on Linux; on Windows the C runtime's errno or GetLastError(), call by call.
EInOutError ioErrorFromCode(const std::error_code& code, const std::filesystem::path& name);
// Raises that error: the one way a failed system call becomes an exception.
[[noreturn]] void raiseSystemError(int err, const std::filesystem::path& name);

// A command refused before anything is read or written (not an I/O error: it has no code).
class ERefused final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kDestinationIsSource = "The destination is the source file";
inline constexpr const char* kDestinationIsKey = "The destination is the key file";
// Replacing such a file would split it from its other names, and writing into it in place would
// lose the safe write: the command stops before anything is written.
inline constexpr const char* kDestinationHasLinks = "The destination has other hard links";
// Outputs get their names only while free, or in place of the one file the user agreed to
// replace: anything else that has the name (another output of the same batch, a file made while
// the command ran, a name that differs only in case) is kept.
inline constexpr const char* kDestinationTaken =
    "The destination already exists and was left as it is";
// Windows lets a program keep others from a file it has open, and a file open anywhere cannot be
// replaced: the command stops with the old file as it was instead of an unexplained error number.
inline constexpr const char* kDestinationInUse = "The destination is open in another program";

// Raised inside a cipher routine when its stop flag is set; the destination is left untouched.
class ECancelled final : public std::runtime_error {
public:
    ECancelled() : std::runtime_error("Cancelled") {}
};

// The message as an error box shows it: a full stop is added unless the text already ends in a
// character whose code is at most that of ".".
std::string withFullStop(std::string text);

} // namespace qandor::core
