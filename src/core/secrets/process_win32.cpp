// SPDX-License-Identifier: GPL-3.0-or-later
// Process hygiene on Windows (no crash report may copy the process's memory, and no system dialog
// may stop a command to wait for a click) and where the running program lies.
#include "core/errors/errors.h"
#include "core/secrets/process.h"
#include "core/text/paths.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace qandor::core {

namespace {

// The last word on an exception nothing handled: the process ends at once with the exception's
// code. Windows Error Reporting would otherwise run and may write a dump of the process (keys,
// passwords, plaintext) to disk or send it away; this is the twin of the zero core-size limit.
// A debugger still sees the exception first.
LONG WINAPI endWithoutReport(EXCEPTION_POINTERS* exception)
{
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void hardenProcess()
{
    // No "insert a disk" or "program stopped working" box: the call that met the fault fails with
    // its error (an empty drive reads "I/O error 21"), or the process ends, without waiting for a
    // click that a command line or a scheduled job may never get.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
                   SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(endWithoutReport);
}

std::filesystem::path executablePath()
{
    // 32767 units: the longest name Windows has.
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
        throw ioErrorFromErrno(static_cast<int>(::GetLastError()), {});
    }
    buffer.resize(length);
    return {buffer};
}

} // namespace qandor::core
