// Process hygiene of an encryption program: every main calls hardenProcess() first.
#pragma once

namespace qandor::core {

// Makes the process safe to hold keys, passwords and plaintext: no core dump can copy its memory
// to disk (a zero core-size limit, and not dumpable, which also keeps other processes of the same
// user from reading its memory), and a file-size limit makes writes fail with EFBIG, reported as
// "Disk full", instead of killing the program with SIGXFSZ halfway through a file. Raises
// std::system_error if the system refuses (it has no reason to).
void hardenProcess();

} // namespace qandor::core
