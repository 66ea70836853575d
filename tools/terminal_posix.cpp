// qandor-cli's terminal on Linux: signals, /dev/tty with termios, the TIOCGWINSZ width.
#include "core/errors.h"
#include "core/wipe.h"
#include "terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <span>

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

void wipeText(char* bytes, std::size_t size) noexcept
{
    core::secureWipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes), size));
}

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

bool SilentTerminal::ask(std::string_view prompt, std::string& into, const std::atomic<bool>& stop)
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
        if (into.size() == into.capacity()) {
            break; // a kilobyte is no typed password; what came is kept
        }
        into.push_back(c);
    }
    c = 0;
    m_state->say("\n"); // the Enter was not echoed
    return !stop.load();
}

void readSecretFile(const std::filesystem::path& name, std::string& into, std::size_t limit,
                    const std::atomic<bool>& stop)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw core::ioErrorFromErrno(errno, name);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    into.reserve(4096);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            if (stop.load()) {
                break;
            }
            continue;
        }
        if (n < 0) {
            const int err = errno;
            wipeText(buffer, sizeof buffer);
            throw core::ioErrorFromErrno(err, name);
        }
        if (n == 0) {
            break;
        }
        if (into.size() + static_cast<std::size_t>(n) > limit) {
            wipeText(buffer, sizeof buffer);
            throw SecretFileTooLong{};
        }
        // Grown by hand, so no reallocation leaves a copy of the secret behind unwiped.
        if (into.size() + static_cast<std::size_t>(n) > into.capacity()) {
            std::string bigger;
            bigger.reserve(2 * (into.size() + static_cast<std::size_t>(n)));
            bigger.assign(into);
            wipeText(into.data(), into.capacity());
            into.swap(bigger);
        }
        into.append(buffer, static_cast<std::size_t>(n));
    }
    wipeText(buffer, sizeof buffer);
}

} // namespace qandor::tools
