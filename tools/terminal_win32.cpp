// qandor-cli's console on Windows: a console control handler for Ctrl-C, Ctrl-Break and the
// console closing; the console's own input with echo off (CONIN$, ReadConsoleW); its width; and
// the password file through the core's file layer (wide names, pipes).
#include "core/errors.h"
#include "core/files.h"
#include "core/wipe.h"
#include "terminal.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <span>

namespace qandor::tools {

namespace {

std::atomic<bool>* stopFlag = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The first asks the batch to stop between two buffers; a second one ends the process at
        // once, as on Linux (the system's own handler runs).
        return stopFlag->exchange(true) ? FALSE : TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends as soon as this returns: it waits instead, while the main thread
        // discards the file under way and returns (the system allows a few seconds).
        stopFlag->store(true);
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

HANDLE openConsole(const wchar_t* name)
{
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
}

void wipeWide(std::wstring& text) noexcept
{
    core::secureWipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()),
                                             text.capacity() * sizeof(wchar_t)));
    text.clear();
}

} // namespace

void wipeText(char* bytes, std::size_t size) noexcept
{
    core::secureWipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes), size));
}

void installStopHandler(std::atomic<bool>& stop)
{
    stopFlag = &stop;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int stoppedStatus()
{
    return 130;
}

bool standardErrorIsTerminal()
{
    // The progress bar redraws its line with "\r" and ESC [K: a console that cannot take such
    // sequences (before Windows 10) gets no bar rather than stray characters.
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!isConsole(err) || ::GetConsoleMode(err, &mode) == 0) {
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::size_t standardErrorWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 20) {
            return static_cast<std::size_t>(columns);
        }
    }
    return 80;
}

struct SilentTerminal::State {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE out = INVALID_HANDLE_VALUE;
    DWORD saved = 0;
    bool restore = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (restore) {
            ::SetConsoleMode(in, saved);
        }
        for (const HANDLE handle : {in, out}) {
            if (handle != INVALID_HANDLE_VALUE) {
                ::CloseHandle(handle);
            }
        }
    }

    void say(std::string_view text) const
    {
        const int bytes = static_cast<int>(text.size());
        std::wstring wide(static_cast<std::size_t>(
                              ::MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0)),
                          L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(),
                              static_cast<int>(wide.size()));
        DWORD written = 0;
        ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
};

SilentTerminal::SilentTerminal() : m_state(std::make_unique<State>())
{
    // The console itself, even when standard input and output are redirected.
    m_state->in = openConsole(L"CONIN$");
    m_state->out = openConsole(L"CONOUT$");
    if (!isConsole(m_state->in) || !isConsole(m_state->out)) {
        throw NoTerminal{};
    }
    if (::GetConsoleMode(m_state->in, &m_state->saved) != 0) {
        const DWORD quiet = (m_state->saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                            ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
        m_state->restore = ::SetConsoleMode(m_state->in, quiet) != 0;
    }
}

SilentTerminal::~SilentTerminal() = default;

bool SilentTerminal::ask(std::string_view prompt, std::string& into, const std::atomic<bool>& stop)
{
    m_state->say(prompt);
    // As typed, in UTF-16; the console hands over a whole line, which may come in several reads.
    std::wstring typed;
    typed.reserve(into.capacity() + 2);
    wchar_t chunk[64];
    bool ended = false;
    while (!ended && !stop.load()) {
        DWORD n = 0;
        // Ctrl-C makes the read return with nothing (the handler has set the flag by then).
        if (::ReadConsoleW(m_state->in, chunk, static_cast<DWORD>(std::size(chunk)), &n, nullptr) ==
                0 ||
            n == 0) {
            if (stop.load() || ::GetLastError() != ERROR_OPERATION_ABORTED) {
                break;
            }
            continue;
        }
        for (DWORD i = 0; i < n && !ended; ++i) {
            if (chunk[i] == L'\r' || chunk[i] == L'\n') {
                ended = true;
            } else if (typed.size() < typed.capacity()) {
                typed.push_back(chunk[i]); // past a kilobyte, what came is kept
            }
        }
    }
    core::secureWipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(chunk), sizeof chunk));
    // The line in UTF-8, within what `into` holds without growing.
    const auto fits = [&](std::size_t units) {
        return static_cast<std::size_t>(::WideCharToMultiByte(
            CP_UTF8, 0, typed.data(), static_cast<int>(units), nullptr, 0, nullptr, nullptr));
    };
    std::size_t units = typed.size();
    while (units > 0 && fits(units) > into.capacity()) {
        --units;
    }
    if (units > 0) {
        const std::size_t bytes = fits(units);
        into.resize(bytes);
        ::WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(units), into.data(),
                              static_cast<int>(bytes), nullptr, nullptr);
    }
    wipeWide(typed);
    m_state->say("\n"); // the Enter was not echoed
    return !stop.load();
}

void readSecretFile(const std::filesystem::path& name, std::string& into, std::size_t limit,
                    const std::atomic<bool>& /*stop: a read from a pipe waits for its writer*/)
{
    core::SecretBytes bytes;
    try {
        bytes = core::readPasswordFile(name, limit);
    } catch (const core::ERefused&) {
        throw SecretFileTooLong{};
    }
    const auto content = bytes.bytes();
    if (into.size() + content.size() > into.capacity()) {
        std::string bigger;
        bigger.reserve(into.size() + content.size());
        bigger.assign(into);
        wipeText(into.data(), into.capacity());
        into.swap(bigger);
    }
    into.append(reinterpret_cast<const char*>(content.data()), content.size());
}

} // namespace qandor::tools
