// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's terminal on Linux: signals, /dev/tty with termios, the TIOCGWINSZ width.
#include "terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace qandor::tools {

namespace {

std::atomic<bool>* stopFlag = nullptr;
std::atomic<int> firstSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int signal)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    stopFlag->store(true);
}

} // namespace

void installStopHandler(std::atomic<bool>& stop)
{
    stopFlag = &stop;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a password prompt waiting on the terminal wakes up. SA_RESETHAND: a second
    // Ctrl-C ends the process at once (temporary files have no name, so nothing is left).
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    // Kept for the whole run: every later write to the closed pipe fails with EPIPE instead.
    action.sa_flags = 0;
    ::sigaction(SIGPIPE, &action, nullptr);
}

int stoppedStatus()
{
    const int signal = firstSignal.load();
    return signal == SIGHUP || signal == SIGPIPE ? 128 + signal : 130;
}

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

std::size_t standardErrorWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) {
        return size.ws_col;
    }
    return 80;
}

struct SilentTerminal::State {
    int fd = -1;
    termios saved{};
    bool restore = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (restore) {
            ::tcsetattr(fd, TCSAFLUSH, &saved);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    void say(std::string_view text) const
    {
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n <= 0) {
                return;
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }
};

SilentTerminal::SilentTerminal() : m_state(std::make_unique<State>())
{
    m_state->fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (m_state->fd < 0) {
        throw NoTerminal{};
    }
    if (::tcgetattr(m_state->fd, &m_state->saved) == 0) {
        termios quiet = m_state->saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= static_cast<tcflag_t>(ICANON);
        m_state->restore = ::tcsetattr(m_state->fd, TCSAFLUSH, &quiet) == 0;
    }
}

SilentTerminal::~SilentTerminal() = default;

// Linux's line discipline keeps at most 4,095 bytes of a line being typed and drops the rest.
constexpr std::size_t kMostLineBytes = 4095;

bool SilentTerminal::ask(std::string_view prompt, core::SecretByteVector& into,
                         const std::atomic<bool>& stop)
{
    m_state->say(prompt);
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(m_state->fd, &c, 1);
        if (n < 0 && errno == EINTR && !stop.load()) {
            continue;
        }
        if (n <= 0 || c == '\n') {
            break;
        }
        // Grown in the secrets' arena: each block left behind is wiped as it goes back.
        into.push_back(static_cast<std::uint8_t>(c));
    }
    c = 0;
    m_state->say("\n"); // the Enter was not echoed
    if (stop.load()) {
        return false;
    }
    if (into.size() >= kMostLineBytes) {
        throw TypedLineTooLong{kMostLineBytes - 1};
    }
    return true;
}

} // namespace qandor::tools
