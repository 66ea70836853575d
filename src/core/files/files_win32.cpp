// SPDX-License-Identifier: GPL-3.0-or-later
// The file primitives on Windows. Every name is UTF-16 and goes to the system in its full form
// (past MAX_PATH through the "\\?\" prefix), every handle is a UniqueFd from the moment it exists,
// and every failure's GetLastError() goes through the one table of errors.
//
// How this differs from the Linux twin, and why:
// - Windows has no unnamed files: a temporary file always has a hidden name (".qandor-<16 hex
//   digits>.tmp", with the hidden attribute). It is opened with no sharing, so no other program
//   can open the partial file while it is written; a killed process leaves it behind.
// - The destination's folder is held open without FILE_SHARE_DELETE: nobody can rename or remove
//   it (or a folder above it) until the command ends, which is how the steps stay in one folder.
//   The later steps reach it by its final path (GetFinalPathNameByHandleW).
// - A file that is open anywhere cannot be replaced, so a destination that another program has
//   open is refused up front ("The destination is open in another program") and, should a program
//   open it meanwhile, again at the end, with the old file intact and no temporary file left.
// - Replacing uses MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), not
//   ReplaceFileW: the move is one rename, so the destination's name always holds either the
//   whole old file or the whole new one, while ReplaceFileW works in several steps and documents
//   failures that leave the old file under a backup name or neither file in place. What
//   ReplaceFileW would keep is copied before the move: the attributes (hidden, system, archive,
//   not indexed) and the access control list.
// - Symbolic links and junctions as destination are refused ("File access denied"): the move would
//   replace the link itself, where Linux replaces the file it points to.
#include "core/errors/errors.h"
#include "core/files/platform_files.h"
#include "core/secrets/system_random.h"

#include <windows.h>
// aclapi.h takes its types from windows.h.
#include <aclapi.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qandor::core::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kMostNameAttempts = 100;
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
// ReadFile and WriteFile take 32-bit lengths; a gibibyte per call keeps far from the edge.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30U;
// The attributes a replaced file passes on; the rest describe the file's storage, or are refused
// (read-only), and cannot be set this way.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A kernel handle keeps its meaning in 32 bits (Windows guarantees it so that 64-bit and 32-bit
// programs can share handles), and HandleToLong/LongToHandle are the sanctioned round trip. So a
// UniqueFd holds a handle unchanged, and INVALID_HANDLE_VALUE is its empty value -1.
HANDLE handleOf(const UniqueFd& fd) noexcept
{
    return ::LongToHandle(fd.get());
}

UniqueFd adopt(HANDLE handle) noexcept
{
    return UniqueFd(handle == INVALID_HANDLE_VALUE ? -1 : ::HandleToLong(handle));
}

[[noreturn]] void raiseLastError(const fs::path& reportAs)
{
    raiseSystemError(static_cast<int>(::GetLastError()), reportAs);
}

[[noreturn]] void raiseError(DWORD err, const fs::path& reportAs)
{
    raiseSystemError(static_cast<int>(err), reportAs);
}

// GetFullPathNameW: "." and ".." resolved, "/" read as "\", trailing dots and spaces dropped, and
// a name that stands for a device (NUL, CON, COM1..., by whatever rule the running Windows
// follows) given as "\\.\NAME".
std::wstring fullPathOf(const std::wstring& name, const fs::path& reportAs)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            raiseLastError(reportAs);
        }
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n); // n counts the terminating null when the buffer is too small
    }
}

// A colon anywhere but after a drive letter names a stream of a file: "out.bin:x" is a hidden
// part of out.bin, and "src.bin::$DATA" the content of src.bin itself. No name the program binds
// may be one, so an output can never land inside another file.
void refuseStreams(const std::wstring& full)
{
    std::wstring_view rest = full;
    if (rest.starts_with(kLongPrefix) || rest.starts_with(kDevicePrefix)) {
        rest.remove_prefix(kLongPrefix.size());
    }
    const bool drive =
        rest.size() >= 2 && rest[1] == L':' &&
        ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'));
    if (rest.find(L':', drive ? 2 : 0) != std::wstring_view::npos) {
        throw EInOutError(io::kInvalidFilename);
    }
}

// The name as the system calls take it. The "\\?\" prefix lifts MAX_PATH (a destination of 259
// units has a longer temporary neighbour) and turns off the rewriting that fullPathOf has done.
std::wstring systemName(const fs::path& name, const fs::path& reportAs)
{
    std::wstring full = fullPathOf(name.native(), reportAs);
    refuseStreams(full);
    // "\\.\Z:\..." is a file on drive Z: reached through the device namespace: the same file
    // as "\\?\Z:\...", and no device.
    if (full.starts_with(kDevicePrefix) && full.size() > 6 && full[5] == L':' && full[6] == L'\\' &&
        std::iswalpha(full[4]) != 0) {
        full.replace(0, kLongPrefix.size(), kLongPrefix);
    }
    if (full.starts_with(kLongPrefix) || full.starts_with(kDevicePrefix)) {
        return full;
    }
    if (full.starts_with(L"\\\\")) {
        return std::wstring(kLongPrefix) + L"UNC\\" + full.substr(2); // \\server\share\...
    }
    return std::wstring(kLongPrefix) + full;
}

bool leafNamesDevice(const std::wstring& leaf, const fs::path& reportAs)
{
    return fullPathOf(leaf, reportAs).starts_with(kDevicePrefix);
}

// The last part of a name as Windows reads it: trailing dots and spaces mean nothing ("out." is
// "out"), and a name that is only dots names the folder itself (empty here).
std::wstring leafName(const fs::path& leaf)
{
    std::wstring name = leaf.native();
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
        name.pop_back();
    }
    return name;
}

// The held folder's full name, with the long prefix and a final "\".
std::wstring folderPathOf(const UniqueFd& folder, const fs::path& reportAs)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handleOf(folder), path.data(),
                                                    static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            raiseLastError(reportAs);
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n);
    }
    if (!path.ends_with(L'\\')) {
        path += L'\\';
    }
    return path;
}

std::wstring nameIn(const UniqueFd& folder, const std::wstring& leaf, const fs::path& reportAs)
{
    return folderPathOf(folder, reportAs) + leaf;
}

BY_HANDLE_FILE_INFORMATION informationOf(const UniqueFd& fd, const fs::path& reportAs)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handleOf(fd), &info) == 0) {
        raiseLastError(reportAs);
    }
    return info;
}

void setAttributes(const UniqueFd& fd, DWORD attributes, const fs::path& reportAs)
{
    FILE_BASIC_INFO basic{}; // times of zero stay as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (::SetFileInformationByHandle(handleOf(fd), FileBasicInfo, &basic, sizeof basic) == 0) {
        raiseLastError(reportAs);
    }
}

// Whether another program has the file open, so that it cannot be replaced: only then does an
// exclusive open fail with a sharing violation.
bool openElsewhere(const std::wstring& name)
{
    const UniqueFd probe = adopt(::CreateFileW(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// Symbolic links and junctions; other reparse points (cloud placeholders, deduplicated files)
// are ordinary files to their users.
bool isLink(const UniqueFd& fd, const fs::path& reportAs)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handleOf(fd), FileAttributeTagInfo, &tag, sizeof tag) == 0) {
        raiseLastError(reportAs);
    }
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
            tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// A short fixed-length name, unpredictable so that nobody can take it in advance.
std::wstring hiddenName()
{
    std::uint8_t bytes[8];
    systemRandom(bytes);
    unsigned long long value = 0;
    for (const std::uint8_t b : bytes) {
        value = (value << 8U) | b;
    }
    wchar_t buffer[32];
    std::swprintf(buffer, std::size(buffer), L".qandor-%016llx.tmp", value);
    return buffer;
}

std::string narrow(const std::wstring& ascii)
{
    return {ascii.begin(), ascii.end()};
}

std::wstring widen(const std::string& ascii)
{
    return {ascii.begin(), ascii.end()};
}

void flush(const UniqueFd& fd, const fs::path& reportAs)
{
    if (::FlushFileBuffers(handleOf(fd)) == 0) {
        raiseLastError(reportAs);
    }
}

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// The user this process runs as.
std::vector<std::uint8_t> currentUser(const fs::path& reportAs)
{
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
        raiseLastError(reportAs);
    }
    const UniqueFd held = adopt(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> user(size);
    if (::GetTokenInformation(token, TokenUser, user.data(), size, &size) == 0) {
        raiseLastError(reportAs);
    }
    return user;
}

} // namespace

void UniqueFd::reset(int fd) noexcept
{
    const int old = std::exchange(m_fd, fd);
    if (old >= 0) {
        ::CloseHandle(::LongToHandle(old));
    }
}

void closeChecked(UniqueFd& fd, const fs::path& name)
{
    if (::CloseHandle(::LongToHandle(fd.release())) == 0) {
        raiseLastError(name);
    }
}

UniqueFd openRegularFile(const fs::path& name, std::uint64_t& size)
{
    // A device by its name (NUL, CON, COM1, "\\.\pipe\..."): refused unopened, since opening
    // some of them does something (a serial port raises its lines) or waits.
    const std::wstring path = systemName(name, name);
    if (path.starts_with(kDevicePrefix)) {
        throw EInOutError(io::kAccessDenied);
    }
    // Others may read the file meanwhile, never change it. A folder cannot be opened this way
    // at all (access denied).
    UniqueFd fd = adopt(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!fd) {
        raiseLastError(name);
    }
    // Anything else that is no file on a disk: refused before a byte is read.
    if (::GetFileType(handleOf(fd)) != FILE_TYPE_DISK) {
        throw EInOutError(io::kAccessDenied);
    }
    size = sizeOf(fd, name);
    return fd;
}

// `stop`: a console's Ctrl-C runs its handler on a thread of its own and interrupts no call here,
// so there is nothing to end early.
UniqueFd openAnyFile(const fs::path& name, const std::atomic<bool>* /*stop*/)
{
    UniqueFd fd = adopt(::CreateFileW(systemName(name, name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    if (!fd) {
        raiseLastError(name);
    }
    return fd;
}

std::size_t readSome(const UniqueFd& fd, std::span<std::uint8_t> buffer, const fs::path& name,
                     const std::atomic<bool>* /*stop*/)
{
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kMostPerCall));
    if (::ReadFile(handleOf(fd), buffer.data(), wanted, &n, nullptr) == 0) {
        const DWORD err = ::GetLastError();
        // A pipe whose writer has gone has reached its end.
        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) {
            return 0;
        }
        raiseError(err, name);
    }
    return n;
}

void writeAll(const UniqueFd& fd, std::span<const std::uint8_t> bytes, const fs::path& name)
{
    const HANDLE handle = handleOf(fd);
    for (std::size_t total = 0; total < bytes.size();) {
        const auto wanted = static_cast<DWORD>(std::min(bytes.size() - total, kMostPerCall));
        DWORD n = 0;
        if (::WriteFile(handle, bytes.data() + total, wanted, &n, nullptr) == 0) {
            raiseLastError(name);
        }
        if (n == 0) {
            // Taking no byte without an error would be asked again for ever: the volume takes no
            // more.
            raiseError(ERROR_DISK_FULL, name);
        }
        total += n;
    }
}

// Windows reads into and writes from several buffers in one call only without its cache.
std::size_t readPieces(const UniqueFd& fd, std::span<const std::span<std::uint8_t>> pieces,
                       const fs::path& name)
{
    std::size_t total = 0;
    for (const std::span<std::uint8_t> piece : pieces) {
        for (std::size_t filled = 0; filled < piece.size();) {
            const std::size_t n = readSome(fd, piece.subspan(filled), name);
            if (n == 0) {
                return total;
            }
            filled += n;
            total += n;
        }
    }
    return total;
}

void writePieces(const UniqueFd& fd, std::span<const std::span<std::uint8_t>> pieces,
                 const fs::path& name)
{
    for (const std::span<std::uint8_t> piece : pieces) {
        writeAll(fd, piece, name);
    }
}

std::uint64_t sizeOf(const UniqueFd& fd, const fs::path& name)
{
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handleOf(fd), &size) == 0) {
        raiseLastError(name);
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

UniqueFd openFolderOf(const fs::path& name)
{
    // A device has no folder: nothing is ever written or published under its name.
    if (systemName(name, name).starts_with(kDevicePrefix)) {
        throw EInOutError(io::kAccessDenied);
    }
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(L".");
    // Traverse access is all a later step needs, and it takes part in sharing: without
    // FILE_SHARE_DELETE nobody can rename or remove the folder while it is held.
    UniqueFd fd = adopt(::CreateFileW(systemName(folder, name).c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!fd) {
        const DWORD err = ::GetLastError();
        // The folder itself is what is missing: the name is invalid, not a file "not found".
        raiseError(err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err, name);
    }
    // A file where the folder should be: ENOTDIR's twin.
    if ((informationOf(fd, name).dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw EInOutError(io::kInvalidFilename);
    }
    return fd;
}

bool nameTaken(const UniqueFd& folder, const fs::path& leaf, const fs::path& reportAs)
{
    const std::wstring name = leafName(leaf);
    // A device has every such name in every folder; nothing may be published under it.
    if (name.empty() || leafNamesDevice(name, reportAs)) {
        throw EInOutError(io::kAccessDenied);
    }
    if (::GetFileAttributesW(nameIn(folder, name, reportAs).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) {
        raiseError(err, reportAs);
    }
    return false;
}

UniqueFd holdReplaceable(const UniqueFd& folder, const fs::path& leaf, const fs::path& reportAs)
{
    const std::wstring name = leafName(leaf);
    // Empty: the destination was named by its folder ("dir\"); never a device either.
    if (name.empty() || leafNamesDevice(name, reportAs)) {
        throw EInOutError(io::kAccessDenied);
    }
    const std::wstring path = nameIn(folder, name, reportAs);
    // Held for its attributes and access list only, sharing everything, so it gets in nobody's
    // way (and does not count in the sharing checks); folders and links are opened as themselves.
    UniqueFd held = adopt(::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return held;
        }
        raiseLastError(reportAs);
    }
    const BY_HANDLE_FILE_INFORMATION info = informationOf(held, reportAs);
    if (::GetFileType(handleOf(held)) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 ||
        isLink(held, reportAs)) {
        throw EInOutError(io::kAccessDenied);
    }
    if (info.nNumberOfLinks > 1) {
        throw ERefused(ErrorCode::DestinationHasLinks);
    }
    // Replacing needs what this open asks: the right to write and to delete the file, and no
    // other program holding it open.
    const UniqueFd probe =
        adopt(::CreateFileW(path.c_str(), DELETE | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!probe) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION) {
            throw ERefused(ErrorCode::DestinationInUse);
        }
        raiseLastError(reportAs);
    }
    return held;
}

FileId fileIdOf(const UniqueFd& fd, const fs::path& reportAs)
{
    const BY_HANDLE_FILE_INFORMATION info = informationOf(fd, reportAs);
    // The creation time as well: where the file index is reused at once for a new file (wine
    // maps it to the Unix inode), the time still tells the new file from the one planned.
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow,
            (std::uint64_t{info.ftCreationTime.dwHighDateTime} << 32U) |
                info.ftCreationTime.dwLowDateTime};
}

std::optional<FileId> fileIdAt(const UniqueFd& folder, const fs::path& leaf,
                               const fs::path& reportAs)
{
    const std::wstring path = nameIn(folder, leafName(leaf), reportAs);
    // Attributes only, sharing everything: the look gets in nobody's way.
    const UniqueFd held = adopt(::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr));
    if (!held) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return std::nullopt;
        }
        raiseLastError(reportAs);
    }
    return fileIdOf(held, reportAs);
}

std::optional<NameLook> lookAtName(const fs::path& name)
{
    // A name the folder lists that Windows reads as another (a final dot or space dropped, a
    // device such as con.txt, a character it refuses, as a Linux folder seen through a drive
    // letter may hold): no file could be opened by it, so it is not left out but refused.
    const std::wstring leaf = name.filename().native();
    if (leaf.empty() || leafName(leaf) != leaf ||
        std::any_of(leaf.begin(), leaf.end(),
                    [](wchar_t c) {
                        return c < L' ' ||
                               std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos;
                    }) ||
        leafNamesDevice(leaf, name)) {
        throw EInOutError(io::kInvalidFilename);
    }
    // Attributes only, sharing everything, the name itself rather than a link's target; through
    // systemName, so a long path is looked at too and meets the name rule where it is used.
    const UniqueFd held = adopt(::CreateFileW(
        systemName(name, name).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            return std::nullopt; // gone meanwhile, or its folder is
        }
        raiseError(err, name);
    }
    const BY_HANDLE_FILE_INFORMATION info = informationOf(held, name);
    NameLook look;
    if (isLink(held, name)) {
        look.type = fs::file_type::symlink;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        look.type = fs::file_type::directory;
    } else {
        look.type = fs::file_type::regular;
        look.size = (std::uint64_t{info.nFileSizeHigh} << 32U) | info.nFileSizeLow;
    }
    return look;
}

std::optional<FileId> fileIdOfName(const fs::path& name)
{
    // Attributes only, sharing everything, following links as a name does.
    const UniqueFd held = adopt(::CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!held) {
        return std::nullopt;
    }
    try {
        return fileIdOf(held, name);
    } catch (const EInOutError&) {
        // A file that cannot be looked at is nobody's twin: sameFile() answers no for it.
        return std::nullopt;
    }
}

void copyAttributes(const UniqueFd& original, const UniqueFd& target, const fs::path& reportAs)
{
    const BY_HANDLE_FILE_INFORMATION info = informationOf(original, reportAs);
    if (info.nNumberOfLinks > 1) {
        throw ERefused(ErrorCode::DestinationHasLinks);
    }
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD err = ::GetSecurityInfo(handleOf(original), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor);
    const std::unique_ptr<void, LocalFreeDeleter> freed(descriptor);
    // A file system without access lists (FAT) has nothing to pass on; neither has a file without
    // any list, and spreading "everyone may do anything" to the new file is not wanted.
    if (err == ERROR_SUCCESS && dacl != nullptr) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (::GetSecurityDescriptorControl(descriptor, &control, &revision) == 0) {
            raiseLastError(reportAs);
        }
        // The list as it was, protected from the folder's inheritance or open to it.
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                : UNPROTECTED_DACL_SECURITY_INFORMATION);
        err = ::SetSecurityInfo(handleOf(target), SE_FILE_OBJECT, what, nullptr, nullptr, dacl,
                                nullptr);
    }
    if (err != ERROR_SUCCESS && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION) {
        raiseError(err, reportAs);
    }
    setAttributes(target, info.dwFileAttributes & kKeptAttributes, reportAs);
}

void giveNewFileMode(const UniqueFd& target, const fs::path& reportAs)
{
    // Its access list is already the one the folder gives new files; only the temporary file's
    // hidden attribute goes.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(handleOf(target), FileBasicInfo, &basic, sizeof basic) ==
        0) {
        raiseLastError(reportAs);
    }
    setAttributes(target, basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN}, reportAs);
}

// No umask to remember: a new file's access comes from its folder.
UmaskSnapshot::UmaskSnapshot() = default;
UmaskSnapshot::~UmaskSnapshot() = default;

void makeOwnerOnly(const UniqueFd& file, const fs::path& reportAs)
{
    // One entry, for the user this process runs as, and nothing inherited from the folder. The
    // file was opened without sharing, so nobody got in before the list was set.
    std::vector<std::uint8_t> user = currentUser(reportAs);
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
    std::vector<std::uint8_t> buffer(size);
    const auto acl = reinterpret_cast<PACL>(buffer.data());
    if (::InitializeAcl(acl, size, ACL_REVISION) == 0 ||
        ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) == 0) {
        raiseLastError(reportAs);
    }
    const DWORD err =
        ::SetSecurityInfo(handleOf(file), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, acl, nullptr);
    // FAT keeps no access lists: like a Linux vfat, whose mount options decide who may read.
    if (err != ERROR_SUCCESS && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION) {
        raiseError(err, reportAs);
    }
}

TemporaryFile::TemporaryFile(UniqueFd folder, TemporaryKind /*kind: Windows has no unnamed files*/,
                             const fs::path& reportAs)
    : m_folder(std::move(folder))
{
    const std::wstring in = folderPathOf(m_folder, reportAs);
    for (int attempt = 0;; ++attempt) {
        const std::wstring name = hiddenName();
        // No sharing: the partial file is this process's alone. Write access to its access list
        // lets the commit give it the replaced file's.
        m_fd = adopt(::CreateFileW((in + name).c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (m_fd) {
            m_name = narrow(name);
            return;
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS || attempt == kMostNameAttempts) {
            raiseError(err, reportAs);
        }
    }
}

bool TemporaryFile::replace(const fs::path& leaf, UniqueFd original, const FileId& expected,
                            const fs::path& reportAs, const std::function<void()>& beforeSwap)
{
    // Let go before the move: Windows cannot replace a file that is open anywhere, even only
    // for its attributes. NTFS's file index holds a reuse count, so nothing needs holding.
    original.reset();
    flush(m_fd, reportAs);
    closeChecked(m_fd, reportAs);
    // Nothing here holds the replaced file any more, so the look comes as late as it can.
    if (const std::optional<bool> settled =
            settleBeforeSwap(leaf, expected, reportAs, beforeSwap)) {
        return *settled;
    }
    const std::wstring in = folderPathOf(m_folder, reportAs);
    const std::wstring to = in + leafName(leaf);
    if (::MoveFileExW((in + widen(m_name)).c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD err = ::GetLastError();
        // A program that opened the destination after the check: Windows answers "access
        // denied" (or a sharing violation), which would send the user looking at permissions.
        if ((err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) && openElsewhere(to)) {
            throw ERefused(ErrorCode::DestinationInUse);
        }
        raiseError(err, reportAs);
    }
    m_name.clear();
    return true;
}

bool TemporaryFile::publishNew(const fs::path& leaf, Publishing how, const fs::path& reportAs,
                               bool flushFirst)
{
    if (flushFirst) {
        flush(m_fd, reportAs);
    }
    closeChecked(m_fd, reportAs);
    return publishNamed(leaf, how, reportAs);
}

// Windows has both ways on every file system it writes: the rename that fails on any existing
// name, atomically, and hard links (a route asked to claim takes the link too). None gives way.
TemporaryFile::Naming TemporaryFile::nameBy(Publishing way, const fs::path& leaf,
                                            const fs::path& reportAs)
{
    const std::wstring in = folderPathOf(m_folder, reportAs);
    const std::wstring from = in + widen(m_name);
    const std::wstring to = in + leafName(leaf);
    const auto taken = [](DWORD err) {
        return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS;
    };
    if (way == Publishing::RenameNoReplace) {
        // Without MOVEFILE_REPLACE_EXISTING the move fails on any existing name, atomically.
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
            const DWORD err = ::GetLastError();
            if (taken(err)) {
                return Naming::Taken;
            }
            raiseError(err, reportAs);
        }
        m_name.clear();
        return Naming::Named;
    }
    if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) == 0) {
        const DWORD err = ::GetLastError();
        if (taken(err)) {
            return Naming::Taken;
        }
        raiseError(err, reportAs);
    }
    if (::DeleteFileW(from.c_str()) == 0) {
        raiseLastError(reportAs);
    }
    m_name.clear();
    return Naming::Named;
}

void TemporaryFile::discard() noexcept
{
    // Closed first: a file open without sharing cannot be deleted, not even by its opener.
    m_fd.reset();
    if (!m_name.empty() && m_folder) {
        // On a failure path already: the error that got here is the one reported.
        try {
            ::DeleteFileW((folderPathOf(m_folder, {}) + widen(m_name)).c_str());
        } catch (...) { // NOLINT(bugprone-empty-catch): the first error is the one reported
        }
    }
    m_name.clear();
    m_folder.reset();
}

UniqueFd openForAppend(const fs::path& name, bool& created)
{
    // Others may read the log and other instances append to it at the same time; writers take
    // turns through lockExclusive().
    const std::wstring path = systemName(name, name);
    const auto open = [&](DWORD disposition) {
        return adopt(::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    UniqueFd fd = open(CREATE_NEW);
    created = static_cast<bool>(fd);
    if (!fd && ::GetLastError() == ERROR_FILE_EXISTS) {
        // Still creating: a log removed in between is made again rather than failing the
        // command; it then counts as an existing file.
        fd = open(OPEN_ALWAYS);
    }
    if (!fd) {
        raiseLastError(name);
    }
    // Windows refuses to write a read-only file, but wine running as root lets it through.
    if ((informationOf(fd, name).dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw EInOutError(io::kAccessDenied);
    }
    return fd;
}

void lockExclusive(const UniqueFd& fd, const fs::path& name)
{
    OVERLAPPED whole{};
    if (::LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) == 0) {
        raiseLastError(name);
    }
    // Writes go where the file position stands: at the end, which stays the end while every
    // writer holds the lock.
    if (::SetFilePointerEx(handleOf(fd), LARGE_INTEGER{}, nullptr, FILE_END) == 0) {
        raiseLastError(name);
    }
}

bool truncateTo(const UniqueFd& fd, std::uint64_t length) noexcept
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool namesDevice(const fs::path& name)
{
    try {
        return systemName(name, name).starts_with(kDevicePrefix);
    } catch (const EInOutError&) {
        // Not a name the system takes at all (a stream's, say): whatever opens it meets the same
        // error and reports it.
        return false;
    }
}

} // namespace qandor::core::platform
