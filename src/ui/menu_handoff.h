// SPDX-License-Identifier: GPL-3.0-or-later
// How the copies of the program that one menu choice starts find each other. Explorer starts a
// static verb's command once for every selected file; each copy offers its file to the window
// the first copy opened, so that a selection opens one window. Linux's file managers pass the
// whole selection in one command line, and there each start opens its own window.
#pragma once

#include "core/keys/keyring.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace qandor::ui {

// What one start from the menu brings: the command named (--encrypt or --decrypt) and its files
// as full names.
struct MenuFiles {
    core::Direction direction = core::Direction::Encrypt;
    std::vector<std::filesystem::path> files;
};

// Answers whether the window takes the files; called on the thread that listens, while its event
// loop runs. Must not throw.
using MenuReceiver = std::function<bool(const MenuFiles&)>;

// One copy's part, for its whole life (menu_handoff_posix.cpp, menu_handoff_win32.cpp). The
// constructor waits until the copies started before this one are listening or have ended, so
// that the copies of one selection queue up behind the first rather than each opening a window.
// Anything the system refuses here only costs a window of its own: the files are never lost.
class MenuHandoff final {
public:
    MenuHandoff();
    ~MenuHandoff();
    MenuHandoff(const MenuHandoff&) = delete;
    MenuHandoff& operator=(const MenuHandoff&) = delete;

    // Offers `files` to the windows that listen; true when one took them, and this copy is done.
    bool offer(const MenuFiles& files);
    // From now on later copies may offer their files to `receiver`; their wait ends here.
    void listen(MenuReceiver receiver);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace qandor::ui
