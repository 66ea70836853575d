// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between Qt's strings and the file names the core layer works with.
#pragma once

#include <QString>

#include <filesystem>

namespace qandor::ui {

// Both directions keep every name the system can hold: on POSIX through Qt's file name codec (so
// bytes that are not valid UTF-8 survive the round trip), on Windows as UTF-16 with "\" between
// the parts.
std::filesystem::path toPath(const QString& name);
QString toQString(const std::filesystem::path& name);

} // namespace qandor::ui
