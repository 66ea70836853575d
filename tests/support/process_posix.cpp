// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes for tests on Linux: the file-size limit and the tool runner.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qandor::test {

namespace {

void setSigxfsz(OnFileSizeLimit on, struct sigaction* old) noexcept
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, on == OnFileSizeLimit::Fail ? &action : nullptr, old);
}

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Both ends of a pipe, closed on exec (the child dups what it needs) and when the object goes.
class Pipe final {
public:
    Pipe()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) {
            fail("pipe2");
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read() const { return m_fds[0]; }
    int write() const { return m_fds[1]; }
    void closeRead() { closeOne(m_fds[0]); }
    void closeWrite() { closeOne(m_fds[1]); }

private:
    static void closeOne(int& fd)
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    int m_fds[2] = {-1, -1};
};

// Fills the pipe with the whole input before the tool starts, so the test never writes to a pipe
// whose reader may be gone (SIGPIPE); the pipe grows to hold it.
void preload(Pipe& pipe, const std::string& input)
{
    if (input.size() > 65536 &&
        ::fcntl(pipe.write(), F_SETPIPE_SZ, static_cast<int>(input.size())) < 0) {
        fail("standard input of " + std::to_string(input.size()) + " bytes for a tool");
    }
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = ::write(pipe.write(), input.data() + done, input.size() - done);
        if (n < 0 && errno != EINTR) {
            fail("writing a tool's standard input");
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    pipe.closeWrite();
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void becomeTool(char* const argv[], const char* folder, int in, int out, int err,
                             const ToolOptions& options) noexcept
{
    ::setpgid(0, 0);
    const int null = in < 0 ? ::open("/dev/null", O_RDONLY) : -1;
    if (::dup2(in < 0 ? null : in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        ::_exit(127);
    }
    if (*folder != '\0' && ::chdir(folder) != 0) {
        static const char text[] = "runTool: cannot enter the working folder\n";
        [[maybe_unused]] const ssize_t ignored = ::write(2, text, sizeof text - 1);
        ::_exit(127);
    }
    if (options.fileSizeLimit && !limitFileSize(*options.fileSizeLimit, options.onFileSizeLimit)) {
        ::_exit(127);
    }
    ::execv(argv[0], argv);
    static const char text[] = "runTool: cannot start the program\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, text, sizeof text - 1);
    ::_exit(127);
}

// Reads what is there; false once the stream has ended.
bool drain(int fd, std::string& into)
{
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

} // namespace

bool limitFileSize(std::uint64_t bytes, OnFileSizeLimit on) noexcept
{
    setSigxfsz(on, nullptr);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < limit.rlim_cur) {
        limit.rlim_cur = limit.rlim_max;
    }
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0) {
        fail("getrlimit");
    }
    setSigxfsz(OnFileSizeLimit::Fail, &m_savedAction);
    const rlimit limit{static_cast<rlim_t>(bytes), m_saved.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::sigaction(SIGXFSZ, &m_savedAction, nullptr);
        fail("setrlimit");
    }
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    ::sigaction(SIGXFSZ, &m_savedAction, nullptr);
}

std::ostream& operator<<(std::ostream& stream, const ToolRun& run)
{
    if (run.timedOut) {
        stream << "still running at the time limit, killed";
    } else if (run.signal != 0) {
        stream << "ended by signal " << run.signal << " (" << ::strsignal(run.signal) << ")";
    } else {
        stream << "exit status " << run.status;
    }
    return stream << "; standard error: \"" << run.err << "\"";
}

ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const ToolOptions& options)
{
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string folder = options.workingDirectory.string();
    std::optional<Pipe> in;
    if (options.input) {
        in.emplace();
        preload(*in, *options.input);
    }
    Pipe out;
    Pipe err;

    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        becomeTool(argv.data(), folder.c_str(), in ? in->read() : -1, out.write(), err.write(),
                   options);
    }
    // Either side may set the group first; both do, so the kill below never misses it.
    ::setpgid(pid, pid);
    in.reset();
    out.closeWrite();
    err.closeWrite();

    ToolRun run;
    const auto deadline = std::chrono::steady_clock::now() + scaled(options.timeout);
    bool outOpen = true;
    bool errOpen = true;
    int status = 0;
    bool ended = false;
    while (!ended || outOpen || errOpen) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The whole group, so a hanging grandchild cannot keep the pipes open either.
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        pollfd fds[2] = {{out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}};
        // Short rounds: the tool's end is checked between them.
        ::poll(fds, 2, 20);
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            outOpen = drain(out.read(), run.out);
        }
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            errOpen = drain(err.read(), run.err);
        }
        if (!outOpen) {
            out.closeRead();
        }
        if (!errOpen) {
            err.closeRead();
        }
        if (!ended) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        }
    }
    if (!ended) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(status) && !run.timedOut) {
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

} // namespace qandor::test
