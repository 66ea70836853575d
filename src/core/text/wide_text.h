// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 as Windows keeps names, command lines and console text, to and from UTF-8 as the rest of
// the program holds text. Windows only (wide_text_win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace qandor::core {

// An unpaired surrogate becomes U+FFFD rather than failing: a name is shown and logged as well as
// it can be.
std::string wideToUtf8(std::wstring_view wide);
// Bytes that are not UTF-8 become U+FFFD.
std::wstring utf8ToWide(std::string_view text);

} // namespace qandor::core
