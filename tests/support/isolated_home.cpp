// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary HOME and settings folders of a test process.
#include "support/isolated_home.h"

#include <cstdlib>
#include <stdexcept>

namespace qandor::test {

namespace fs = std::filesystem;

namespace {

// Each variable and where it points inside the temporary HOME, as on a usual desktop.
const std::pair<const char*, const char*> kLayout[] = {
    {"HOME", ""},
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_STATE_HOME", ".local/state"},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CACHE_HOME", ".cache"},
    // Sockets and locks of a session; Qt insists on a private folder of the user's.
    {"XDG_RUNTIME_DIR", ".runtime"},
#ifdef _WIN32
    // Windows' own: the profile, and the roaming and local application data (the log's state
    // folder among them).
    {"USERPROFILE", ""},
    {"APPDATA", "AppData/Roaming"},
    {"LOCALAPPDATA", "AppData/Local"},
#endif
};

// setenv and unsetenv; Windows has _putenv_s, where an empty value removes the variable.
#ifdef _WIN32
int setVariable(const char* name, const char* value)
{
    return ::_putenv_s(name, value);
}
int unsetVariable(const char* name)
{
    return ::_putenv_s(name, "");
}
#else
int setVariable(const char* name, const char* value)
{
    return ::setenv(name, value, 1);
}
int unsetVariable(const char* name)
{
    return ::unsetenv(name);
}
#endif

fs::path& currentHome()
{
    static fs::path home;
    return home;
}

} // namespace

IsolatedHome::IsolatedHome()
{
    if (!currentHome().empty()) {
        throw std::logic_error("a test process has one IsolatedHome");
    }
    for (const auto& [variable, folder] : kLayout) {
        const char* old = std::getenv(variable);
        m_saved.emplace_back(variable, old == nullptr ? std::nullopt : std::optional(old));
        const fs::path target = *folder == '\0' ? m_dir.path() : m_dir.path() / folder;
        fs::create_directories(target);
        fs::permissions(target, fs::perms::owner_all);
        if (setVariable(variable, target.string().c_str()) != 0) {
            throw std::runtime_error(std::string("cannot set ") + variable);
        }
    }
    currentHome() = m_dir.path();
}

IsolatedHome::~IsolatedHome()
{
    for (const auto& [variable, old] : m_saved) {
        if (old) {
            setVariable(variable.c_str(), old->c_str());
        } else {
            unsetVariable(variable.c_str());
        }
    }
    currentHome().clear();
}

fs::path IsolatedHome::current()
{
    return currentHome();
}

} // namespace qandor::test
