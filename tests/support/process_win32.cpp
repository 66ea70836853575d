// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes for tests on Windows: the tool runner, through CreateProcessW, pipes and a job
// that ends the whole tree at the time limit.
#include "core/text/wide_text.h"
#include "support/process.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

namespace qandor::test {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": error " + std::to_string(::GetLastError()));
}

// One argument as the C runtime splits a command line back: in quotes when it is empty or holds
// blanks or quotes, a quote escaped, and backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring line = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    return line + L"\"";
}

class Handle final {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    HANDLE* out() { return &m_handle; }
    void reset()
    {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

// A pipe whose child end is inherited and whose own end is not.
struct Pipe {
    Handle read;
    Handle write;
    explicit Pipe(bool childReads)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (::CreatePipe(read.out(), write.out(), &inherit, 0) == 0) {
            fail("CreatePipe");
        }
        const HANDLE own = childReads ? write.get() : read.get();
        if (::SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0) == 0) {
            fail("SetHandleInformation");
        }
    }
};

// Reads a pipe to its end on a thread of its own, so neither stream can fill up and stall the
// tool.
std::thread gather(HANDLE pipe, std::string& into)
{
    return std::thread([pipe, &into] {
        char buffer[65536];
        DWORD n = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) {
            into.append(buffer, n);
        }
    });
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const ToolRun& run)
{
    if (run.timedOut) {
        stream << "still running at the time limit, killed";
    } else {
        stream << "exit status " << run.status;
    }
    return stream << "; standard error: \"" << run.err << "\"";
}

ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const ToolOptions& options)
{
    std::wstring line = quoted(program.native());
    for (const std::string& argument : arguments) {
        line += L" " + quoted(core::utf8ToWide(argument));
    }
    Pipe out(false);
    Pipe err(false);
    std::optional<Pipe> in;
    Handle null;
    if (options.input) {
        in.emplace(true);
    } else {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        *null.out() = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    }

    // The whole tree goes when the job is closed or ended.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.get() == nullptr ||
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits) == 0) {
        fail("a job for a tool");
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in ? in->read.get() : null.get();
    startup.hStdOutput = out.write.get();
    startup.hStdError = err.write.get();
    PROCESS_INFORMATION started{};
    const std::wstring folder = options.workingDirectory.native();
    if (::CreateProcessW(program.native().c_str(), line.data(), nullptr, nullptr, TRUE,
                         CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup, &started) == 0) {
        fail("starting " + program.string());
    }
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);
    if (::AssignProcessToJobObject(job.get(), process.get()) == 0) {
        ::TerminateProcess(process.get(), 127);
        fail("AssignProcessToJobObject");
    }
    ::ResumeThread(thread.get());
    // Only the child holds these ends now, so the reads end when it does.
    out.write.reset();
    err.write.reset();

    ToolRun run;
    std::thread outReader = gather(out.read.get(), run.out);
    std::thread errReader = gather(err.read.get(), run.err);
    std::thread inWriter;
    if (in) {
        in->read.reset();
        inWriter = std::thread([&] {
            DWORD n = 0;
            for (std::size_t done = 0; done < options.input->size(); done += n) {
                if (::WriteFile(in->write.get(), options.input->data() + done,
                                static_cast<DWORD>(options.input->size() - done), &n,
                                nullptr) == 0) {
                    break; // the tool stopped reading
                }
            }
            in->write.reset();
        });
    }
    const auto limit = static_cast<DWORD>(scaled(options.timeout).count());
    if (::WaitForSingleObject(process.get(), limit) != WAIT_OBJECT_0) {
        ::TerminateJobObject(job.get(), 1);
        ::WaitForSingleObject(process.get(), INFINITE);
        run.timedOut = true;
    }
    job.reset(); // ends anything the tool left running, which could hold the pipes open
    if (inWriter.joinable()) {
        inWriter.join();
    }
    outReader.join();
    errReader.join();
    DWORD status = 0;
    if (!run.timedOut && ::GetExitCodeProcess(process.get(), &status) != 0) {
        run.status = static_cast<int>(status);
    }
    return run;
}

} // namespace qandor::test
