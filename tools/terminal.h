// What qandor-cli needs from the system around it: the stop request (Ctrl-C), a password typed
// without echo, whether standard error is a terminal and how wide, and a password file read to
// its end whatever its kind. terminal_posix.cpp and terminal_win32.cpp, chosen by CMake.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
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

// The process's terminal (Windows: its console), with echo off for as long as the object lives.
class SilentTerminal final {
public:
    SilentTerminal(); // throws NoTerminal
    ~SilentTerminal();
    SilentTerminal(const SilentTerminal&) = delete;
    SilentTerminal& operator=(const SilentTerminal&) = delete;

    // Shows `prompt` and reads one line as UTF-8 text into `into`, without its line break and at
    // most into.capacity() bytes (the rest of a longer line is dropped). False when `stop` was set
    // meanwhile.
    bool ask(std::string_view prompt, std::string& into, const std::atomic<bool>& stop);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The password file is longer than the limit.
struct SecretFileTooLong {};

// Appends a file's whole content to `into`, whatever its kind (a pipe such as <(pass show x), a
// named pipe), at most `limit` bytes. Every buffer that held its bytes is wiped, and `into` grows
// only by copying, so no freed memory keeps them. Stops early when `stop` is set. I/O errors are
// raised as core::EInOutError.
void readSecretFile(const std::filesystem::path& name, std::string& into, std::size_t limit,
                    const std::atomic<bool>& stop);

// Wipes bytes that held a secret.
void wipeText(char* bytes, std::size_t size) noexcept;

} // namespace qandor::tools
