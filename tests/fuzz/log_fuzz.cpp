// SPDX-License-Identifier: GPL-3.0-or-later
// Guards the log against names that would forge or reorder its lines: whatever bytes the key's,
// the source's and the destination's names hold, each entry is exactly four lines after one
// separator (none before the first entry of a new log), and no field holds a line break or a
// character that can break or reorder a line; each such character reads "?", and every other
// byte of the name is kept.
#include "fuzz_support.h"
#include "log/log.h"
#include "support/log_hooks.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace log = qandor::log;
namespace test = qandor::test;
using qandor::fuzz::Input;
using qandor::fuzz::referenceDecode;
using qandor::fuzz::require;

// 2024-02-29 23:59:58 UTC, read in the C locale with the time zone set to UTC.
constexpr std::string_view kStamp = "02/29/24 @ 23:59:58";
constexpr std::chrono::sys_seconds kMoment{std::chrono::seconds{1709251198}};

constexpr bool breaksLine(char32_t c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The name as its field must read.
std::string fieldOf(std::string_view name)
{
    std::string field;
    for (std::size_t pos = 0; pos < name.size();) {
        const auto c = referenceDecode(name, pos);
        const std::size_t length = c ? c->length : 1;
        if (c && breaksLine(c->codePoint)) {
            field += '?';
        } else {
            field.append(name.substr(pos, length));
        }
        pos += length;
    }
    return field;
}

// What a reader that honours every line break would see as one line.
bool whole(std::string_view line)
{
    for (std::size_t pos = 0; pos < line.size();) {
        const auto c = referenceDecode(line, pos);
        if (c && breaksLine(c->codePoint)) {
            return false;
        }
        pos += c ? c->length : 1;
    }
    return true;
}

std::string linesOf(const log::Entry& entry, std::string_view keyName)
{
    std::string lines;
    lines.append(kStamp).append(" | Using Key | ").append(fieldOf(keyName)).append("\r\n");
    lines.append("Input File | ").append(fieldOf(entry.source.native())).append("\r\n");
    lines.append("Output File | ").append(fieldOf(entry.destination.native())).append("\r\n");
    lines.append(entry.polarity)
        .append(" | ")
        .append(entry.passwordGiven ? "Password Used" : "No Password")
        .append("\r\n");
    return lines;
}

std::string readText(const fs::path& name)
{
    const test::Bytes bytes = test::readFile(name);
    return {bytes.begin(), bytes.end()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The entries' date and time are then the same on every machine.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const unsigned how = in.byte();
    log::Entry entry;
    entry.polarity = (how & 1U) != 0 ? log::kDecrypt : log::kEncrypt;
    entry.passwordGiven = (how & 2U) != 0;
    // The key's name in a folder, so that only its name part is logged.
    const std::string keyName = in.text(300);
    entry.keyFile = fs::path("/keys") / fs::path(keyName).filename();
    entry.source = in.text(600);
    entry.destination = in.text(600);

    const test::TempDir dir;
    const test::LogHooks hooks(dir / "qandor", kMoment);
    const fs::path logName = dir / "qandor.LOG";
    // No log yet, an empty one, or one with an entry: only a log this call creates has no
    // separator before its first entry.
    std::string before;
    const unsigned start = (how >> 2U) % 3;
    if (start == 1) {
        test::writeFile(logName, {});
    } else if (start == 2) {
        before = "x\r\n";
        test::writeFile(logName, test::Bytes(before.begin(), before.end()));
    }
    log::appendEntry(logName, entry);
    log::appendEntry(logName, entry);

    const std::string lines = linesOf(entry, fs::path(keyName).filename().native());
    const std::string separator = std::string(log::kSeparator) + "\r\n";
    const std::string wanted = before + (start == 0 ? "" : separator) + lines + separator + lines;
    const std::string got = readText(logName);
    std::size_t breaks = 0;
    for (std::size_t at = got.find("\r\n"); at != std::string::npos;
         at = got.find("\r\n", at + 2)) {
        ++breaks;
    }
    const std::size_t wantedBreaks = (start == 2 ? 1 : 0) + (start == 0 ? 9 : 10);
    require(breaks == wantedBreaks, "an entry is not four lines after a separator");
    require(got == wanted, "the log is not what the entries say");
    for (std::size_t from = before.size(); from < got.size();) {
        const std::size_t end = got.find("\r\n", from);
        require(end != std::string::npos, "the log does not end with a line break");
        require(whole(std::string_view(got).substr(from, end - from)),
                "a line holds a character that breaks or reorders it");
        from = end + 2;
    }
    return 0;
}
