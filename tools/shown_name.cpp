// SPDX-License-Identifier: GPL-3.0-or-later
// Escaped names for messages and the progress bar.
#include "shown_name.h"

#include "entry.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace qandor::tools {

namespace fs = std::filesystem;

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0U) == 0x80U;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80U) {
        return 1;
    }
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        value = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        value = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        value = lead & 0x07U;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte)) {
            return 0;
        }
        value = (value << 6U) | (byte & 0x3FU);
    }
    // Overlong forms, surrogates and values past Unicode's end are not text.
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return 0;
    }
    // C1 controls (U+0080..U+009F) are commands to some terminals too.
    if (value >= 0x80 && value <= 0x9F) {
        return 0;
    }
    return length;
}

void appendHex(std::string& to, unsigned char byte)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
    to += buffer;
}

} // namespace

std::string escapedText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '\\' && fs::path::preferred_separator != '\\') {
            // Else a name holding a backslash and an n reads as one with a line break. (On
            // Windows it is the separator, and never part of a name.)
            shown += "\\\\";
        } else if (const std::size_t length =
                       byte < 0x20U || byte == 0x7FU ? 0 : sequenceLength(text, at);
                   length > 0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        } else {
            // Other C0 controls, DEL, and both bytes of a C1 control are shown as numbers.
            appendHex(shown, byte);
        }
        ++at;
    }
    return shown;
}

std::string shownName(const std::filesystem::path& name)
{
    return escapedText(pathText(name));
}

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        if (!isContinuation(static_cast<unsigned char>(c))) {
            ++count;
        }
    }
    return count;
}

std::string lastCharacters(const std::string& text, std::size_t columns)
{
    std::size_t at = text.size();
    for (std::size_t taken = 0; at > 0 && taken < columns;) {
        --at;
        if (!isContinuation(static_cast<unsigned char>(text[at]))) {
            ++taken;
        }
    }
    return text.substr(at);
}

} // namespace qandor::tools
