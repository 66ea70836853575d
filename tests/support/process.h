// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes for tests: a file-size limit that makes writes fail as on a full disk, and a
// tool run with its output, its end and a time limit. process_posix.cpp and process_win32.cpp;
// Windows has no file-size limit, so the tests that need one are POSIX-only.
#pragma once

#include "support/waits.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qandor::test {

#ifndef _WIN32
// What a process does when it writes past its file-size limit.
enum class OnFileSizeLimit {
    Fail,   // SIGXFSZ ignored: the write fails with EFBIG, as on a full disk
    Signal, // SIGXFSZ left as it is: by default it ends the process, unless the process ignores it
};

// Limits what this process (and whatever it starts) may write to one file to `bytes`. For a child
// only (runInChild's body, or ToolOptions::fileSizeLimit), as it is never lifted; it makes only
// async-signal-safe calls, so it may run between fork and exec. False when the limit could not be
// set.
bool limitFileSize(std::uint64_t bytes, OnFileSizeLimit on = OnFileSizeLimit::Fail) noexcept;

// The same limit, with SIGXFSZ ignored, in this very process for the life of the object, for a test
// that cannot fork (a window whose worker thread writes); the old limit and handler come back
// after. It holds for every thread: nothing else may write large files meanwhile.
class ScopedFileSizeLimit final {
public:
    explicit ScopedFileSizeLimit(std::uint64_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    struct sigaction m_savedAction {};
};

#endif

struct ToolOptions {
    std::filesystem::path workingDirectory; // empty: the test's own
    std::optional<std::string> input;       // standard input (a pipe); /dev/null when absent
#ifndef _WIN32
    std::optional<std::uint64_t> fileSizeLimit; // see limitFileSize
    OnFileSizeLimit onFileSizeLimit = OnFileSizeLimit::Fail;
#endif
    std::chrono::milliseconds timeout = kWaitLimit; // multiplied by waitScale()
};

struct ToolRun {
    int status = -1;       // the exit status; -1 when the tool did not exit (a signal ended it)
    int signal = 0;        // the signal that ended it; 0 when it exited (always on Windows)
    bool timedOut = false; // it ran past the time limit, and was killed with its process group
    std::string out;
    std::string err;
};

// How a run ended and what it wrote to standard error, for failure messages.
std::ostream& operator<<(std::ostream& stream, const ToolRun& run);

// The arguments as one line for a trace; one that is empty or holds a space is quoted.
std::string shown(const std::vector<std::string>& arguments);

// Runs `program` with `arguments`, each passed as it is (no shell; on Windows UTF-8 text, quoted
// for the program's own parsing), and gathers both output streams and how it ended. A tool still
// running at the time limit is killed with its process group (on Windows its job), so a hang fails
// its test instead of holding up the whole run.
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const ToolOptions& options = {});

} // namespace qandor::test
