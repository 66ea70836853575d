// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's cryptographic random source, the one place it is asked: key rows and the
// names of temporary files come from it. random_posix.cpp and random_win32.cpp implement it.
#pragma once

#include <cstdint>
#include <span>

namespace qandor::core {

// Fills `bytes` from the system's source (getrandom on Linux, BCryptGenRandom on Windows);
// raises EInOutError if it fails.
void systemRandom(std::span<std::uint8_t> bytes);

} // namespace qandor::core
