// SPDX-License-Identifier: GPL-3.0-or-later
// Every test process gets a HOME and settings folders of its own, so no test reads or writes the
// settings, state, data or cache of the person running it (Qt's file dialog, say, keeps its state
// in $XDG_CONFIG_HOME/QtProject.conf).
#pragma once

#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qandor::test {

// Points HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR
// into a fresh temporary folder for its life, then restores them and removes the folder with what
// was written there. Every suite's main makes one before anything else runs
// (tests/support/test_main.cpp, and the window's suite's own main); scripts get the same from
// tests/support/isolated-home.sh.
class IsolatedHome final {
public:
    IsolatedHome();
    ~IsolatedHome();
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& path() const noexcept { return m_dir.path(); }
    // The HOME of the IsolatedHome alive in this process; empty when there is none.
    static std::filesystem::path current();

private:
    TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace qandor::test
