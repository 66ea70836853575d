// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers shared by every layer: UTF-8 to UTF-16 and the length rule for file names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qandor::core {

// Decodes the code point that starts at byte `pos` of strict UTF-8 into `out`; returns its length
// in bytes, or 0 when the bytes there are not valid UTF-8.
std::size_t decodeUtf8At(std::string_view utf8, std::size_t pos, char32_t& out);

// Decodes strict UTF-8 (no overlongs, surrogates or values past U+10FFFF) and hands each UTF-16
// code unit to `put` as it comes; false when the bytes are not valid UTF-8 (some units may have
// been put by then). The one decoder behind utf8ToUtf16 and Password::fromUtf8, which must give
// the same units for the same text.
template <typename Put> bool decodeUtf8ToUtf16(std::string_view utf8, Put&& put)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8At(utf8, pos, cp);
        if (len == 0) {
            return false;
        }
        pos += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10U)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FFU)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    return true;
}

// The same into a string; nullopt if invalid.
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);

// The length of a path in UTF-16 code units, the unit the name rule counts in. Bytes that are not
// valid UTF-8 (a Linux name may hold any) count as one unit each.
std::size_t utf16Units(const std::filesystem::path& name);

// The longest full path the program binds to a file.
inline constexpr std::size_t kMaxNameUnits = 259;

// Raises "Invalid filename" for a full path longer than kMaxNameUnits, before any open.
void checkNameLength(const std::filesystem::path& fullName);
// The rule for a name as given: an empty one names no file at all ("Invalid filename", where
// making it absolute would fail with a library error no user could read), else the length rule
// on its full path.
void checkName(const std::filesystem::path& name);

} // namespace qandor::core
