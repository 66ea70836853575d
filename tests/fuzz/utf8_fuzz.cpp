// SPDX-License-Identifier: GPL-3.0-or-later
// Guards the strict UTF-8 decoder that reads password files and measures names: at every byte
// of any input it must find the code point that the table of well-formed sequences gives, and
// refuse exactly what that table refuses (overlongs, surrogates, values past U+10FFFF, lead
// bytes that lead nothing, sequences cut short). Whole-text decoding to UTF-16 and the length
// of a name in UTF-16 units are checked against the same table.
#include "core/text/text.h"
#include "fuzz_support.h"

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace core = qandor::core;
using qandor::fuzz::Input;
using qandor::fuzz::referenceDecode;
using qandor::fuzz::require;

void appendUtf16(std::u16string& text, char32_t c)
{
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
    } else {
        text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10U)));
        text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FFU)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const std::string text = in.text(size);

    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const std::optional<qandor::fuzz::Decoded> wanted = referenceDecode(text, pos);
        char32_t got = 0;
        const std::size_t length = core::decodeUtf8At(text, pos, got);
        require(length == (wanted ? wanted->length : 0), "the decoder's verdict is wrong");
        require(!wanted || got == wanted->codePoint, "the decoder gives another code point");
    }

    // The whole text: UTF-16 when every sequence is well formed; each byte outside one counts
    // as one unit of a name's length.
    std::u16string utf16;
    bool valid = true;
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::optional<qandor::fuzz::Decoded> next = referenceDecode(text, pos);
        if (next) {
            appendUtf16(utf16, next->codePoint);
            units += next->codePoint < 0x10000 ? 1 : 2;
            pos += next->length;
        } else {
            valid = false;
            ++units;
            ++pos;
        }
    }
    const std::optional<std::u16string> decoded = core::utf8ToUtf16(text);
    require(decoded.has_value() == valid, "the text's verdict is wrong");
    require(!valid || *decoded == utf16, "the text decodes to other UTF-16");
    require(core::utf16Units(std::filesystem::path(text)) == units, "a name's length is wrong");
    return 0;
}
