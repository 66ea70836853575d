// SPDX-License-Identifier: GPL-3.0-or-later
// The tools' entry on Windows: wmain takes the command line in UTF-16, as Windows keeps it, and
// hands it on as UTF-8; standard output and error show UTF-8 text in a console and pass it on
// unchanged to a file or a pipe.
//
// A console is written in UTF-16 (WriteConsoleW), which shows every character whatever its code
// page, without changing the console's code page under the shell that started the tool. Output
// redirected to a file or a pipe gets the UTF-8 bytes, the same bytes the Linux build writes.
#include "core/text/wide_text.h"
#include "entry.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <streambuf>

namespace qandor::tools {

namespace {

// How many bytes at the start of `text` form whole UTF-8 characters: a character split across two
// writes is kept until its last byte comes.
std::size_t wholeCharacters(std::string_view text)
{
    std::size_t end = text.size();
    // At most three bytes of an unfinished character: find its lead byte.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0U) == 0x80U) {
            continue; // a continuation byte
        }
        const std::size_t needed = byte >= 0xF0U ? 4 : byte >= 0xE0U ? 3 : byte >= 0xC0U ? 2 : 1;
        if (needed > back) {
            end = text.size() - back;
        }
        break;
    }
    return end;
}

// A stream buffer that writes UTF-8 text to a console as UTF-16, a line at a time.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : m_console(console) {}
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
    ~ConsoleBuffer() override { ConsoleBuffer::sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            m_pending.push_back(traits_type::to_char_type(c));
            if (traits_type::to_char_type(c) == '\n') {
                sync();
            }
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize n) override
    {
        const std::string_view added(text, static_cast<std::size_t>(n));
        m_pending.append(added);
        if (added.find('\n') != std::string_view::npos) {
            sync();
        }
        return n;
    }

    int sync() override
    {
        const std::size_t whole = wholeCharacters(m_pending);
        const std::wstring wide = core::utf8ToWide(std::string_view(m_pending).substr(0, whole));
        m_pending.erase(0, whole);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (::WriteConsoleW(m_console, wide.data() + done,
                                static_cast<DWORD>(wide.size() - done), &written, nullptr) == 0 ||
                written == 0) {
                return -1;
            }
            done += written;
        }
        return 0;
    }

private:
    HANDLE m_console;
    std::string m_pending;
};

// Puts a console buffer under `stream` while the tool runs, when `which` is a console. Anything
// else (a file, a pipe) gets the bytes as they are: no "\r" before each "\n", as the C runtime's
// text mode would add, so scripts read what the Linux build writes.
class ConsoleStream final {
public:
    ConsoleStream(std::ostream& stream, std::FILE* file, DWORD which) : m_stream(stream)
    {
        const HANDLE handle = ::GetStdHandle(which);
        DWORD mode = 0;
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
            ::GetConsoleMode(handle, &mode) != 0) {
            m_buffer = std::make_unique<ConsoleBuffer>(handle);
            m_previous = m_stream.rdbuf(m_buffer.get());
        } else {
            ::_setmode(::_fileno(file), _O_BINARY);
        }
    }
    ~ConsoleStream()
    {
        if (m_buffer) {
            m_stream.flush();
            m_stream.rdbuf(m_previous);
        }
    }
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

private:
    std::ostream& m_stream;
    std::unique_ptr<ConsoleBuffer> m_buffer;
    std::streambuf* m_previous = nullptr;
};

} // namespace

std::filesystem::path pathFromArgument(std::string_view argument)
{
    return {core::utf8ToWide(argument)};
}

std::string pathText(const std::filesystem::path& name)
{
    return core::wideToUtf8(name.native());
}

} // namespace qandor::tools

// -municode makes this the entry point.
int wmain(int argc, wchar_t** argv)
{
    using namespace qandor::tools;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(qandor::core::wideToUtf8(argv[i]));
    }
    const ConsoleStream out(std::cout, stdout, STD_OUTPUT_HANDLE);
    const ConsoleStream err(std::cerr, stderr, STD_ERROR_HANDLE);
    return toolMain(args);
}
