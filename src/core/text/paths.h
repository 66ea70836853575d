// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers: the one place that splits, joins and locates file names.
#pragma once

#include <filesystem>
#include <string_view>

namespace qandor::core {

// Name and extension, without the folder: "/a/b/report.pdf" -> "report.pdf".
std::filesystem::path namePart(const std::filesystem::path& name);

// The name part without its extension (everything from the last "." of the name part):
// "/a/qandor.keÿ" -> "qandor".
std::filesystem::path nameWithoutExtension(const std::filesystem::path& name);

// The folder holding the file: "/a/b/report.pdf" -> "/a/b".
std::filesystem::path folderPart(const std::filesystem::path& name);

// Replaces the extension of the name part (or appends one where there is none):
// ("/a/qandor", ".LOG") -> "/a/qandor.LOG".
std::filesystem::path replaceExtension(const std::filesystem::path& name,
                                       std::string_view extension);

// The name made absolute against the current folder, as the user wrote it: on Windows a relative
// name that Windows reads as a device (con.txt, NUL, COM1.txt) stays a file name in the current
// folder instead of becoming "\\.\CON", so it meets the file layer's refusal of devices as
// the same name given in full does.
std::filesystem::path absoluteName(const std::filesystem::path& name);

// The full path of the running executable (process_posix.cpp, process_win32.cpp).
std::filesystem::path executablePath();

} // namespace qandor::core
