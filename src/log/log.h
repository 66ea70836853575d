// The operation log: one four-line entry per Encrypt or Decrypt command, beside the program.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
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

// The log's full name, worked out anew on every call: the running executable's full path with its
// extension replaced by ".LOG" (appended when it has none).
std::filesystem::path logFileName();

// Appends one entry to the log `logName`, creating it when missing: the separator line first
// unless this call created the file, then the four lines, CR LF after each, written together.
// Raises EInOutError on any failure (an unwritable folder gives "File access denied"); the log is
// closed either way.
void appendEntry(const std::filesystem::path& logName, const Entry& entry);

// Test seams. Both are process-wide and meant to be set before a command runs; an empty value
// restores the real one.
using Clock = std::function<std::chrono::system_clock::time_point()>;
// The clock that dates entries; it is read twice per entry, for the date and then for the time.
void setClock(Clock clock);
// The executable path logFileName() starts from, in place of the running executable's.
void setExecutablePath(std::filesystem::path path);

} // namespace qandor::log
