// SPDX-License-Identifier: GPL-3.0-or-later
// Process hygiene of an encryption program: every main calls hardenProcess() first.
#pragma once

namespace qandor::core {

// Makes the process safe to hold keys, passwords and plaintext: no core dump can copy its memory
// to disk (a zero core-size limit, and not dumpable, which also keeps other processes of the same
// user from reading its memory), and a file-size limit makes writes fail with EFBIG, reported as
// "Disk full", instead of killing the program with SIGXFSZ halfway through a file. Raises
// std::system_error if the system refuses (it has no reason to).
//
// On Windows the same aims take Windows' means: no crash dialog or "insert a disk" box waits for
// a click (SetErrorMode), and an unhandled exception ends the process before Windows Error
// Reporting can write a dump. Windows has no file-size limit to guard against.
void hardenProcess();

} // namespace qandor::core
