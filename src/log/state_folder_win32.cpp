// SPDX-License-Identifier: GPL-3.0-or-later
// The state folder on Windows: the user's local application data, which does not roam.
#include "core/errors/errors.h"
#include "log/state_folder.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace qandor::log::platform {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& name)
{
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Closes a handle when it goes.
struct Handle {
    HANDLE value;
    ~Handle()
    {
        if (value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
    }
};

// A system DLL loaded for one call and freed after it.
struct Library {
    HMODULE value;
    explicit Library(const wchar_t* name)
        : value(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
    {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library()
    {
        if (value != nullptr) {
            ::FreeLibrary(value);
        }
    }
    template <class Function> Function* find(const char* name) const
    {
        if (value == nullptr) {
            return nullptr;
        }
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): GetProcAddress's contract
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(value, name)));
    }
};

// The Local AppData known folder, or nothing. Shell32 is loaded here only, when the variable is
// missing: linked, it would bring user32 and gdi32 into every tool's start, which under wine
// costs a third of a second or more per run.
fs::path knownLocalAppData()
{
    const Library shell32(L"shell32.dll");
    const Library ole32(L"ole32.dll");
    auto* known = shell32.find<decltype(::SHGetKnownFolderPath)>("SHGetKnownFolderPath");
    auto* release = ole32.find<decltype(::CoTaskMemFree)>("CoTaskMemFree");
    if (known == nullptr || release == nullptr) {
        return {};
    }
    PWSTR path = nullptr;
    const HRESULT result = known(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
    fs::path folder;
    if (SUCCEEDED(result)) {
        folder = path;
    }
    release(path); // also after a failure, as the documentation asks
    return folder;
}

} // namespace

fs::path stateFolder()
{
    // The variable first, as on other systems, so a test or a user can move the folder.
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
        const fs::path folder(local);
        if (folder.is_absolute()) {
            return folder / L"Qandor";
        }
    }
    const fs::path folder = knownLocalAppData();
    if (folder.empty()) {
        throw core::EInOutError(core::io::kAccessDenied);
    }
    return folder / L"Qandor";
}

void makeFolder(const fs::path& folder)
{
    if (isFolder(folder)) {
        return;
    }
    if (::CreateDirectoryW(folder.c_str(), nullptr)) {
        return;
    }
    DWORD error = ::GetLastError();
    const fs::path parent = folder.parent_path();
    if (error == ERROR_PATH_NOT_FOUND && !parent.empty() && parent != folder) {
        makeFolder(parent);
        if (::CreateDirectoryW(folder.c_str(), nullptr)) {
            return;
        }
        error = ::GetLastError();
    }
    if (error == ERROR_ALREADY_EXISTS) {
        if (isFolder(folder)) {
            return;
        }
        throw core::EInOutError(core::io::kAccessDenied);
    }
    throw core::ioErrorFromErrno(static_cast<int>(error), folder);
}

bool mayWrite(const fs::path& file)
{
    // Windows' permissions are lists that only an attempt reads reliably: appending to the log
    // if it exists, else creating a probe beside it that goes when its handle closes.
    if (::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const Handle log{::CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        return log.value != INVALID_HANDLE_VALUE;
    }
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(L".");
    const std::wstring probeName = L"qandor-probe-" + std::to_wstring(::GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(::GetTickCount64()) + L".tmp";
    const Handle probe{
        ::CreateFileW((folder / probeName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)};
    return probe.value != INVALID_HANDLE_VALUE;
}

} // namespace qandor::log::platform
