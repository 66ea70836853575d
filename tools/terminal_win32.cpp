// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's console on Windows: a console control handler for Ctrl-C, Ctrl-Break and the
// console closing; the console's own input with echo off (CONIN$, ReadConsoleW); and its width.
#include "core/secrets/wipe.h"
#include "terminal.h"

#include <windows.h>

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

} // namespace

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

bool SilentTerminal::ask(std::string_view prompt, core::SecretByteVector& into,
                         const std::atomic<bool>& stop)
{
    m_state->say(prompt);
    // As typed, in UTF-16; the console hands over a whole line, which may come in several reads.
    // Grown in the secrets' arena, whatever its length: each block left behind is wiped.
    core::SecretVector<wchar_t> typed;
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
            } else {
                typed.push_back(chunk[i]);
            }
        }
    }
    core::secureWipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(chunk), sizeof chunk));
    if (!typed.empty()) {
        const int units = static_cast<int>(typed.size());
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, typed.data(), units, nullptr, 0, nullptr, nullptr);
        into.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, typed.data(), units, reinterpret_cast<char*>(into.data()),
                              bytes, nullptr, nullptr);
    }
    m_state->say("\n"); // the Enter was not echoed
    return !stop.load();
}

} // namespace qandor::tools
