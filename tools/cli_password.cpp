// qandor-cli's password input: the password file and the prompt without echo.
#include "cli_password.h"

#include "core/errors.h"
#include "core/text.h"
#include "entry.h"
#include "terminal.h"

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <utility>

namespace qandor::tools::cli {

namespace fs = std::filesystem;

namespace {

// Secret bytes that are wiped when they go.
class SecretText final {
public:
    SecretText() = default;
    ~SecretText() { wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    std::string& text() { return m_text; }
    const std::string& text() const { return m_text; }
    void wipe() noexcept
    {
        wipeText(m_text.data(), m_text.capacity());
        m_text.clear();
    }

private:
    std::string m_text;
};

// A password file holds at most this much: /dev/zero or a wrong file would otherwise fill the
// memory.
constexpr std::size_t kMaxPasswordFile = std::size_t{1} << 20U;

// Without its final line break (LF or CR LF), which editors and `echo` add and nobody types.
void dropFinalLineBreak(std::string& text)
{
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.pop_back();
    }
}

// Reads the password file to its end, whatever its kind (a pipe such as <(pass show x) works).
void readPasswordFile(const fs::path& name, SecretText& into, const std::atomic<bool>& stop)
{
    try {
        readSecretFile(name, into.text(), kMaxPasswordFile, stop);
    } catch (const SecretFileTooLong&) {
        throw UsageError{"the password file is longer than 1 MiB"};
    }
    dropFinalLineBreak(into.text());
}

// The terminal, with echo off for as long as it lives.
class Terminal final {
public:
    Terminal()
    try : m_terminal() {
    } catch (const NoTerminal&) {
        throw UsageError{"--ask-password needs a terminal to ask on"};
    }

    // Shows `prompt` and reads one line without echo; false when stopped by a signal.
    bool ask(const char* prompt, SecretText& into, const std::atomic<bool>& stop)
    {
        into.text().reserve(1024);
        return m_terminal.ask(prompt, into.text(), stop);
    }

private:
    SilentTerminal m_terminal;
};

// The password as UTF-16 code units, as the window passes it on.
std::u16string toPassword(const SecretText& secret, const char* where)
{
    auto units = core::utf8ToUtf16(secret.text());
    if (!units) {
        throw UsageError{std::string(where) + " is not valid UTF-8 text"};
    }
    return std::move(*units);
}

// Returns nullopt when a signal stopped the prompt.
std::optional<std::u16string> askPassword(core::Direction direction, const std::atomic<bool>& stop)
{
    Terminal terminal;
    SecretText first;
    if (!terminal.ask("Password: ", first, stop)) {
        return std::nullopt;
    }
    if (direction == core::Direction::Encrypt) {
        // A typo here would make the files unrecoverable.
        SecretText second;
        if (!terminal.ask("Password again: ", second, stop)) {
            return std::nullopt;
        }
        if (first.text() != second.text()) {
            throw UsageError{"the two passwords differ; nothing was encrypted"};
        }
    }
    return toPassword(first, "the password");
}

} // namespace

std::optional<int> takePassword(const Arguments& args, std::u16string& password,
                                const std::atomic<bool>& stop)
{
    if (!args.passwordFile.empty()) {
        SecretText text;
        try {
            readPasswordFile(pathFromArgument(args.passwordFile), text, stop);
        } catch (const core::EInOutError& error) {
            std::cerr << "qandor-cli: " << args.passwordFile << ": "
                      << core::withFullStop(error.what()) << '\n';
            return kSomeFailed;
        }
        password = toPassword(text, "the password file");
    } else if (args.askPassword) {
        auto asked = askPassword(args.direction, stop);
        if (!asked) {
            return kInterrupted;
        }
        password = std::move(*asked);
    }
    if (stop.load()) {
        return kInterrupted;
    }
    return std::nullopt;
}

} // namespace qandor::tools::cli
