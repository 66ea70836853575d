// SPDX-License-Identifier: GPL-3.0-or-later
// Where the log goes when it cannot lie beside the program: the user's folder for state data.
// One twin per platform (state_folder_posix.cpp, state_folder_win32.cpp), chosen by CMake.
#pragma once

#include <filesystem>

namespace qandor::log::platform {

// The program's own folder for state data, not made here: "$XDG_STATE_HOME/qandor" (an unset,
// empty or relative variable means "~/.local/state/qandor") on POSIX systems,
// "%LOCALAPPDATA%\Qandor" on Windows. Raises EInOutError "File access denied" when the user has
// no home folder to put it under.
std::filesystem::path stateFolder();

// Makes `folder` and any missing parents (mode 0700 on POSIX, as the XDG rules ask); a folder
// that already exists is left as it is. Raises EInOutError when it cannot be made ("File access
// denied" when something that is not a folder holds its name).
void makeFolder(const std::filesystem::path& folder);

// True when the running user may append to `file` if it exists, or create it in its folder if
// not. Asked with the user's effective rights, so root may write almost anywhere.
bool mayWrite(const std::filesystem::path& file);

} // namespace qandor::log::platform
