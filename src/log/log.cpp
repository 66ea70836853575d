// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the log's entries and appends them through the file services, and finds where the log
// lies; the date, the time and the names' bytes come from the system (local_text.h).
#include "log/log.h"

#include "core/files/files.h"
#include "core/text/paths.h"
#include "core/text/text.h"
#include "log/local_text.h"
#include "log/state_folder.h"

#include <cstdint>
#include <span>
#include <utility>

namespace qandor::log {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

Clock& clockSeam()
{
    static Clock clock;
    return clock;
}

fs::path& executableSeam()
{
    static fs::path path;
    return path;
}

std::optional<bool>& packagedSeam()
{
    static std::optional<bool> packaged;
    return packaged;
}

bool packaged()
{
    return packagedSeam().value_or(QANDOR_PACKAGED != 0);
}

std::chrono::system_clock::time_point now()
{
    const Clock& clock = clockSeam();
    return clock ? clock() : std::chrono::system_clock::now();
}

// Characters that can break a line or reorder its text in an editor that honours them: C0
// controls, DEL, C1 controls (U+0085, the next-line character, among them), the line and
// paragraph separators, and the bidirectional marks, embeddings, overrides and isolates.
constexpr bool breaksLine(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A name as the log's text, each character that breaksLine() written as one "?", so a file name
// cannot forge or reorder the log's lines.
std::string logText(const fs::path& name)
{
    // A byte that is not part of valid UTF-8 (a Linux name may hold any) stays as it is: an
    // editor shows it as a replacement character. C0 controls and DEL are ASCII, so they always
    // decode and are caught.
    const std::string bytes = platform::nameBytes(name);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t c = 0;
        std::size_t length = core::decodeUtf8At(bytes, pos, c);
        if (length == 0) {
            // A byte of 0x80 or more outside a valid sequence stays: alone it is no character,
            // so 0x85 is not taken for U+0085.
            c = U'\uFFFD';
            length = 1;
        }
        if (breaksLine(c)) {
            text += '?';
        } else {
            text.append(bytes, pos, length);
        }
        pos += length;
    }
    return text;
}

} // namespace

std::string_view passwordPart(bool passwordGiven)
{
    return passwordGiven ? kPasswordUsed : kNoPassword;
}

fs::path logFileName()
{
    const fs::path& seam = executableSeam();
    fs::path besideProgram =
        core::replaceExtension(seam.empty() ? core::executablePath() : seam, ".LOG");
    // The packaged program lies in a system folder that root may write to, and a log must never
    // land there: the build decides, not the permissions of the moment.
    if (!packaged() && platform::mayWrite(besideProgram)) {
        return besideProgram;
    }
    const fs::path folder = platform::stateFolder();
    platform::makeFolder(folder);
    return folder / core::namePart(besideProgram);
}

void appendEntry(const fs::path& logName, const Entry& entry)
{
    // The entry is built before the log is touched, so nothing that fails here leaves a new,
    // empty log behind. The clock is read once for the date and once more for the time.
    const std::string date = platform::shortDate(now());
    const std::string time = platform::longTime(now());
    std::string lines;
    lines.append(date).append(" @ ").append(time).append(" | Using Key | ");
    lines.append(logText(core::namePart(entry.keyFile))).append(kLineEnd);
    lines.append("Input File | ").append(logText(entry.source)).append(kLineEnd);
    lines.append("Output File | ").append(logText(entry.destination)).append(kLineEnd);
    lines.append(entry.polarity).append(" | ").append(passwordPart(entry.passwordGiven));
    lines.append(kLineEnd);

    core::AppendFile file(logName);
    // Decided under the lock, so programs appending at once never both take the log for new. A
    // log this call created gets no separator unless another entry got in first; an existing
    // log, even an empty one, gets it always.
    const bool firstEntry = file.lock() == 0 && file.created();
    std::string text;
    if (!firstEntry) {
        text.append(kSeparator).append(kLineEnd);
    }
    text += lines;
    file.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    file.close();
}

void setClock(Clock clock)
{
    clockSeam() = std::move(clock);
}

void setExecutablePath(fs::path path)
{
    executableSeam() = std::move(path);
}

void setPackaged(std::optional<bool> packaged)
{
    packagedSeam() = packaged;
}

} // namespace qandor::log
