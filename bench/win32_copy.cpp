// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-win32-copy: copies one file to another with plain ReadFile and WriteFile through one
// buffer of the pipeline's size, then flushes and closes, as the command does with its output:
// the peer `make bench-windows` measures qandor-bench.exe against under wine. Nothing else: no
// threads, no temporary name, no cipher.
// Usage: qandor-win32-copy SOURCE DESTINATION
#include "core/cipher/stream.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

int fail(const char* step)
{
    std::fprintf(stderr, "qandor-win32-copy: %s failed (error %lu)\n", step, ::GetLastError());
    return 1;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qandor-win32-copy SOURCE DESTINATION\n");
        return 2;
    }
    HANDLE in = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return fail("opening the source");
    }
    HANDLE out = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        ::CloseHandle(in);
        return fail("creating the destination");
    }
    std::vector<char> buffer(qandor::core::kBufferSize);
    int status = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            status = fail("ReadFile");
            break;
        }
        if (got == 0) {
            break;
        }
        DWORD put = 0;
        if (!::WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) {
            status = fail("WriteFile");
            break;
        }
    }
    if (status == 0 && !::FlushFileBuffers(out)) {
        status = fail("FlushFileBuffers");
    }
    ::CloseHandle(out);
    ::CloseHandle(in);
    return status;
}
