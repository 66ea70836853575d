// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli's password input: the password file (through the core's one reader) and the prompt
// without echo.
#include "cli_password.h"

#include "core/errors/errors.h"
#include "core/secrets/arena.h"
#include "entry.h"
#include "shown_name.h"
#include "terminal.h"

#include <iostream>
#include <string>
#include <utility>

namespace qandor::tools::cli {

namespace {

// The terminal, with echo off for as long as it lives.
class Terminal final {
public:
    Terminal()
    try : m_terminal() {
    } catch (const NoTerminal&) {
        throw UsageError{"--ask-password needs a terminal to ask on"};
    }

    // Shows `prompt` and reads one line without echo; false when stopped by a signal.
    bool ask(const char* prompt, core::SecretByteVector& into, const std::atomic<bool>& stop)
    {
        try {
            return m_terminal.ask(prompt, into, stop);
        } catch (const TypedLineTooLong& tooLong) {
            throw UsageError{"the terminal takes at most " + std::to_string(tooLong.most) +
                             " bytes in a typed line, so the password may have been cut; put it "
                             "in a file for --password-file"};
        }
    }

private:
    SilentTerminal m_terminal;
};

// Returns nullopt when a signal stopped the prompt.
std::optional<core::Password> askPassword(core::Direction direction, const std::atomic<bool>& stop)
{
    Terminal terminal;
    core::SecretByteVector first;
    if (!terminal.ask("Password: ", first, stop)) {
        return std::nullopt;
    }
    if (direction == core::Direction::Encrypt) {
        // A typo here would make the files unrecoverable.
        core::SecretByteVector second;
        if (!terminal.ask("Password again: ", second, stop)) {
            return std::nullopt;
        }
        if (first != second) {
            throw UsageError{"the two passwords differ; nothing was encrypted"};
        }
    }
    std::optional<core::Password> password = core::Password::fromUtf8(first);
    if (!password) {
        throw UsageError{"the password is not valid UTF-8 text"};
    }
    return password;
}

} // namespace

std::optional<int> takePassword(const Arguments& args, core::Password& password,
                                const std::atomic<bool>& stop)
{
    if (!args.passwordFile.empty()) {
        try {
            password = core::readPassword(pathFromArgument(args.passwordFile), &stop);
        } catch (const core::ECancelled&) {
            return stoppedStatus();
        } catch (const core::ERefused& refusal) {
            // Like an empty file: the user's own input, refused before anything is written.
            throw UsageError{core::withFullStop(refusal.what())};
        } catch (const core::EInOutError& error) {
            std::cerr << "qandor-cli: " << shownName(pathFromArgument(args.passwordFile)) << ": "
                      << core::withFullStop(error.what()) << '\n';
            return kSomeFailed;
        }
        // Almost always a mistake (a command that failed, the wrong file), never a choice.
        if (password.empty()) {
            throw UsageError{kPasswordFileEmpty};
        }
    } else if (args.askPassword) {
        std::optional<core::Password> asked = askPassword(args.direction, stop);
        if (!asked) {
            return stoppedStatus();
        }
        password = std::move(*asked);
    }
    if (stop.load()) {
        return stoppedStatus();
    }
    return std::nullopt;
}

} // namespace qandor::tools::cli
