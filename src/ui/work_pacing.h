// SPDX-License-Identifier: GPL-3.0-or-later
// When a command's progress dialog appears, and what its work's reports and the names its walks
// look at pass through first.
// qandor_ui declares these and defines none: every program links one pacing, the product's own
// (qandor_ui_pacing) or one its tests can steer, so nothing a test needs is in the program.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace qandor::ui {

// Work that ends sooner shows no progress dialog at all: a small file's command shows nothing
// but its outcome.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

// How long work lasts before its progress dialog appears.
std::chrono::milliseconds progressDelay();

// Called on the worker as the work starts (0 bytes of 0) and after each buffer, before the dialog
// hears of it; it may wait or throw.
void paceWork(std::uint64_t done, std::uint64_t total, const std::atomic<bool>& stop);

// Called on the worker with each name a folder's walk is about to look at (command::NameWatch).
void watchName(const std::filesystem::path& name);

} // namespace qandor::ui
