// SPDX-License-Identifier: GPL-3.0-or-later
// The operation log: one four-line entry per Encrypt or Decrypt command, beside the program or in
// the user's state folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qandor::log {

// The line that precedes every entry except the first of a newly created log.
inline constexpr std::string_view kSeparator = "**************************************************";
inline constexpr std::string_view kNoPassword = "No Password";
// Says that a password was given without saying anything about it.
inline constexpr std::string_view kPasswordUsed = "Password Used";
inline constexpr std::string_view kEncrypt = "Encrypt";
inline constexpr std::string_view kDecrypt = "Decrypt";

// What a command tells the log. The password itself never comes here, only whether the password
// box held anything (spaces count).
struct Entry {
    std::filesystem::path keyFile;     // full name; the log keeps its name part
    std::filesystem::path source;      // full path
    std::filesystem::path destination; // full path
    std::string polarity;              // kEncrypt or kDecrypt
    bool passwordGiven = false;
};

// The password part of the fourth line: kPasswordUsed or kNoPassword.
std::string_view passwordPart(bool passwordGiven);

// The log's full name, worked out anew on every call. Its name is the running executable's name
// with the extension replaced by ".LOG" (appended when it has none). A portable build keeps it
// beside the executable when the user may write it there (append to it, or create it in that
// folder); otherwise, and always in the packaged build, it lies in the user's state folder
// ("$XDG_STATE_HOME/qandor/", "~/.local/state/qandor/"; "%LOCALAPPDATA%\Qandor\" on Windows),
// which is made here when missing. Raises EInOutError when that folder cannot be made ("File
// access denied" for a folder the user may not write to).
std::filesystem::path logFileName();

// Appends one entry to the log `logName`, creating it when missing: the separator line first
// unless this call created the file, then the four lines, CR LF after each, written together.
// Raises EInOutError on any failure (an unwritable folder gives "File access denied"); the log is
// closed either way.
void appendEntry(const std::filesystem::path& logName, const Entry& entry);

// Test seams. All are process-wide and meant to be set before a command runs; an empty value
// restores the real one.
using Clock = std::function<std::chrono::system_clock::time_point()>;
// The clock that dates entries; it is read twice per entry, for the date and then for the time.
void setClock(Clock clock);
// The executable path logFileName() starts from, in place of the running executable's.
void setExecutablePath(std::filesystem::path path);
// Whether logFileName() acts as the packaged build (always the state folder) or as a portable one,
// in place of what the build chose (the CMake option QANDOR_PACKAGED).
void setPackaged(std::optional<bool> packaged);

} // namespace qandor::log
