// SPDX-License-Identifier: GPL-3.0-or-later
// What qandor-cli needs from the system around it: the stop request (Ctrl-C), a password typed
// without echo, and whether standard error is a terminal and how wide. terminal_posix.cpp and
// terminal_win32.cpp, chosen by CMake.
#pragma once

#include "core/secrets/arena.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qandor::tools {

// Sets `stop` on Ctrl-C and SIGTERM (Windows: Ctrl-C, Ctrl-Break and the console closing). A
// second Ctrl-C ends the process at once: temporary files leave nothing behind either way.
// On Linux SIGHUP (a closed terminal or dropped session) and SIGPIPE (output to a closed pipe) stop
// the same way, so nothing partial is left and made folders go.
void installStopHandler(std::atomic<bool>& stop);

// The exit status for a run that a stop ended: 128 plus the signal's number (129 for SIGHUP), and
// 130 for Ctrl-C, SIGTERM and the Windows console's events.
int stoppedStatus();

// Whether standard error is a terminal (a console on Windows), and its width in columns (80 when
// it cannot be told).
bool standardErrorIsTerminal();
std::size_t standardErrorWidth();

// No terminal to ask a password on.
struct NoTerminal {};

// A line typed at the terminal reached the most the terminal's own line buffer holds: the system
// may have dropped what came after, so the line cannot be taken as typed.
struct TypedLineTooLong {
    std::size_t most; // bytes
};

// The process's terminal (Windows: its console), with echo off for as long as the object lives.
class SilentTerminal final {
public:
    SilentTerminal(); // throws NoTerminal
    ~SilentTerminal();
    SilentTerminal(const SilentTerminal&) = delete;
    SilentTerminal& operator=(const SilentTerminal&) = delete;

    // Shows `prompt` and reads one line as UTF-8 text into `into`, without its line break,
    // whatever its length (TypedLineTooLong where the terminal itself may have cut it). False
    // when `stop` was set meanwhile.
    bool ask(std::string_view prompt, core::SecretByteVector& into, const std::atomic<bool>& stop);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace qandor::tools
