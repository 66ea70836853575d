// SPDX-License-Identifier: GPL-3.0-or-later
// The log's local text on Windows: the user's date and time formats from the system, and names
// as UTF-8.
//
// UTF-8 rather than the ANSI code page: the ANSI code pages hold a few hundred characters, so a
// name in another script ("тайна" on a Western system) would be logged as "?????", and the same
// program would write different bytes for the same name on two systems. UTF-8 keeps every name,
// is what the Linux build writes, and is what Notepad opens by default. The date and time go the
// same way, as some formats hold characters outside ASCII.
#include "core/errors/errors.h"
#include "core/text/wide_text.h"
#include "log/local_text.h"

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string_view>

namespace qandor::log::platform {

namespace {

// `when` in the time zone Windows is set to.
SYSTEMTIME localTime(std::chrono::system_clock::time_point when)
{
    // FILETIME counts 100-nanosecond ticks since 1601-01-01, 11644473600 s before 1970-01-01.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    constexpr std::int64_t kTicksBefore1970 = 116'444'736'000'000'000;
    const std::int64_t ticks =
        std::chrono::duration_cast<Ticks>(when.time_since_epoch()).count() + kTicksBefore1970;
    if (ticks < 0) {
        throw std::range_error("The clock is out of range");
    }
    const auto unsignedTicks = static_cast<std::uint64_t>(ticks);
    FILETIME file{static_cast<DWORD>(unsignedTicks), static_cast<DWORD>(unsignedTicks >> 32U)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    if (::FileTimeToSystemTime(&file, &universal) == 0 ||
        ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0) {
        throw std::range_error("The clock is out of range");
    }
    return local;
}

// Calls a GetDateFormatEx-like function twice: for the length, then for the text.
template <typename Format> std::string formatted(Format format)
{
    const int length = format(nullptr, 0);
    if (length <= 0) {
        throw core::ECoded(core::ErrorCode::DateTimeUnformattable);
    }
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    if (format(text.data(), length) <= 0) {
        throw core::ECoded(core::ErrorCode::DateTimeUnformattable);
    }
    text.resize(static_cast<std::size_t>(length - 1)); // the count includes the terminating null
    return core::wideToUtf8(text);
}

} // namespace

std::string shortDate(std::chrono::system_clock::time_point when)
{
    const SYSTEMTIME local = localTime(when);
    return formatted([&](wchar_t* text, int size) {
        return ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, text,
                                 size, nullptr);
    });
}

std::string longTime(std::chrono::system_clock::time_point when)
{
    const SYSTEMTIME local = localTime(when);
    // No flags: the user's long time format.
    return formatted([&](wchar_t* text, int size) {
        return ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, text, size);
    });
}

std::string nameBytes(const std::filesystem::path& name)
{
    return core::wideToUtf8(name.native());
}

} // namespace qandor::log::platform
