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

// Decodes strict UTF-8 (no overlongs, surrogates or values past U+10FFFF); nullopt if invalid.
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
