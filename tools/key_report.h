// SPDX-License-Identifier: GPL-3.0-or-later
// The key tools' words: sizes as a reader counts them, and a key check's verdict in a sentence.
#pragma once

#include "core/keys/keygen.h"

#include <cstdint>
#include <string>

namespace qandor::tools {

// 131072 -> "131,072".
std::string withThousands(std::uint64_t n);

// The verdict in plain words, one sentence without the file's name.
std::string describe(const core::KeyCheck& check);

} // namespace qandor::tools
