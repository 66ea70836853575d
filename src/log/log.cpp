// Builds the log's entries in the locale's 8-bit text and appends them through the file services;
// finds where the log lies.
#include "log/log.h"

#include "core/files.h"
#include "core/paths.h"
#include "log/state_folder.h"

#include <cstdint>
#include <ctime>
#include <span>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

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

// One field of the clock in the process's locale (%x: short date, %X: long time).
std::string formatted(std::chrono::system_clock::time_point when, const char* format)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    const bool converted = ::localtime_s(&local, &t) == 0;
#else
    const bool converted = ::localtime_r(&t, &local) != nullptr;
#endif
    if (!converted) {
        throw std::range_error("The clock is out of range");
    }
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return {buffer, length};
}

// A name as the log's 8-bit text. Control characters become "?": a Linux name may hold a line
// break, which would otherwise forge lines in the log.
std::string logText(const fs::path& name)
{
#ifdef _WIN32
    // The ANSI code page, with the system's replacement for characters it lacks.
    const std::wstring& wide = name.native();
    std::string text;
    if (!wide.empty()) {
        const int size = static_cast<int>(wide.size());
        const int length =
            ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(length));
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    }
#else
    // Names are bytes here, UTF-8 on any usual system: written as they are.
    std::string text = name.native();
#endif
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '?';
        }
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
    const std::string date = formatted(now(), "%x");
    const std::string time = formatted(now(), "%X");
    std::string lines;
    lines.append(date).append(" @ ").append(time).append(" | Using Key | ");
    lines.append(logText(core::namePart(entry.keyFile))).append(kLineEnd);
    lines.append("Input File | ").append(logText(entry.source)).append(kLineEnd);
    lines.append("Output File | ").append(logText(entry.destination)).append(kLineEnd);
    lines.append(entry.polarity).append(" | ").append(passwordPart(entry.passwordGiven));
    lines.append(kLineEnd);

    core::AppendFile file(logName);
    std::string text;
    if (!file.created()) {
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
