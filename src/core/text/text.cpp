// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 decoding and the file-name length rule.
#include "core/text/text.h"

#include "core/errors/errors.h"
#include "core/text/paths.h"

#include <cstdint>

namespace qandor::core {

// The lead byte sets the length and its own payload bits, and each following byte adds six more.
// `pos` must lie inside `s`, because the lead is read before any length check. `out` is written
// only on success.
std::size_t decodeUtf8At(std::string_view s, std::size_t pos, char32_t& out)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[pos + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t len = 0;
    char32_t cp = 0;
    // Smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, so the
    // overlong form is refused.
    char32_t min = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    if ((lead & 0xE0U) == 0xC0U) {
        len = 2;
        cp = lead & 0x1FU;
        min = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        len = 3;
        cp = lead & 0x0FU;
        min = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        len = 4;
        cp = lead & 0x07U;
        min = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return 0;
    }
    if (pos + len > s.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(i) & 0xC0U) != 0x80U) {
            return 0;
        }
        // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6U) | (byte(i) & 0x3FU);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    out = cp;
    return len;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8)
{
    std::u16string result;
    // No sequence yields more units than it has bytes (four bytes give two units), so this
    // capacity is enough.
    result.reserve(utf8.size());
    if (!decodeUtf8ToUtf16(utf8, [&](char16_t unit) { result.push_back(unit); })) {
        return std::nullopt;
    }
    return result;
}

namespace {

// One of the two serves: the overload for the system's kind of name.
// Windows names are UTF-16 already.
[[maybe_unused]] std::size_t unitsOf(const std::wstring& utf16)
{
    return utf16.size();
}

[[maybe_unused]] std::size_t unitsOf(const std::string& bytes)
{
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8At(bytes, pos, cp);
        if (len == 0) {
            // Stepping a single byte keeps the loop moving and lets the next byte be tried as a
            // lead: E2 41 counts as two units.
            ++units;
            ++pos;
        } else {
            units += cp >= 0x10000 ? 2 : 1;
            pos += len;
        }
    }
    return units;
}

} // namespace

std::size_t utf16Units(const std::filesystem::path& name)
{
    return unitsOf(name.native());
}

void checkNameLength(const std::filesystem::path& fullName)
{
    // Windows' "\\?\" and "\\.\" prefixes only say how to read the path; they do not count.
    const std::filesystem::path::string_type& text = fullName.native();
    const std::size_t prefix = text.size() >= 4 && text[0] == '\\' && text[1] == '\\' &&
                                       (text[2] == '?' || text[2] == '.') && text[3] == '\\'
                                   ? 4
                                   : 0;
    // 259 units after the prefix pass, 260 throw.
    if (unitsOf(text.substr(prefix)) > kMaxNameUnits) {
        throw EInOutError(io::kInvalidFilename);
    }
}

void checkName(const std::filesystem::path& name)
{
    if (name.empty()) {
        throw EInOutError(io::kInvalidFilename);
    }
    // The folder counts too, so a short relative name can fail in a deep current folder.
    checkNameLength(absoluteName(name));
}

} // namespace qandor::core
