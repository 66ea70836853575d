// The state folder on Windows: the user's local application data, which does not roam.
#include "core/errors.h"
#include "log/state_folder.h"

#include <shlobj.h>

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
    PWSTR known = nullptr;
    const HRESULT result =
        ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known);
    fs::path folder;
    if (SUCCEEDED(result)) {
        folder = known;
    }
    ::CoTaskMemFree(known); // also after a failure, as the documentation asks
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
