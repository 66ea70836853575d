// SPDX-License-Identifier: GPL-3.0-or-later
// The file primitives on Linux. Every call's outcome is tested, EINTR is retried, and a handle is
// a UniqueFd from the moment it exists.
#include "core/errors/errors.h"
#include "core/files/platform_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio> // renameat2, RENAME_NOREPLACE and RENAME_EXCHANGE (glibc 2.28 and later)
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qandor::core::platform {

namespace fs = std::filesystem;

namespace {

// A temporary file is private while it is partial; a new document gets 0666 less the umask.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kDocumentMode = 0666;
constexpr int kMostNameAttempts = 100;

// Repeats a system call that a signal interrupted before it did anything.
template <typename Call> auto retryInterrupted(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

// The one place that opens: an empty handle (errno set) when the system refuses.
UniqueFd tryOpenAt(int folder, const char* name, int flags, mode_t mode = 0)
{
    return UniqueFd(
        retryInterrupted([&] { return ::openat(folder, name, flags | O_CLOEXEC, mode); }));
}

UniqueFd openAt(int folder, const char* name, int flags, const fs::path& reportAs)
{
    UniqueFd fd = tryOpenAt(folder, name, flags);
    if (!fd) {
        raiseSystemError(errno, reportAs);
    }
    return fd;
}

struct stat statOf(const UniqueFd& fd, const fs::path& reportAs)
{
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        raiseSystemError(errno, reportAs);
    }
    return st;
}

// `flags`: the status flags the handle was opened with, when known (saves asking for them).
void clearNonBlocking(const UniqueFd& fd, const fs::path& reportAs,
                      std::optional<int> flags = std::nullopt)
{
    if (!flags) {
        flags = ::fcntl(fd.get(), F_GETFL);
    }
    if (*flags < 0 || ::fcntl(fd.get(), F_SETFL, *flags & ~O_NONBLOCK) != 0) {
        raiseSystemError(errno, reportAs);
    }
}

// The name under which the kernel reaches an open handle's file, whatever the handle may do.
std::string procName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string procName(const UniqueFd& fd)
{
    return procName(fd.get());
}

// A short fixed-length name, so a destination near the system's length limit still leaves room
// for its temporary neighbour.
std::string hiddenName(const fs::path& reportAs)
{
    // Unpredictable, so nobody can take the names in advance.
    unsigned long long value = 0;
    if (retryInterrupted([&] { return ::getrandom(&value, sizeof value, 0); }) !=
        static_cast<ssize_t>(sizeof value)) {
        raiseSystemError(errno, reportAs);
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, ".qandor-%016llx.tmp", value);
    return buffer;
}

// Tries fresh hidden names until `claim` takes one; `claim` fails with errno EEXIST for a name in
// use, and any other failure raises.
std::string claimHiddenName(const std::function<bool(const char*)>& claim, const fs::path& reportAs)
{
    for (int attempt = 0;; ++attempt) {
        std::string name = hiddenName(reportAs);
        if (claim(name.c_str())) {
            return name;
        }
        if (errno != EEXIST || attempt == kMostNameAttempts) {
            raiseSystemError(errno, reportAs);
        }
    }
}

// The snapshot in force on this thread, if any.
thread_local const UmaskSnapshot* t_umask = nullptr;

mode_t readUmask()
{
    // Linux shows it since 4.7; reading it there leaves it untouched for the other threads.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    // The only other way sets it, for an instant.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t currentUmask()
{
    return t_umask != nullptr ? static_cast<mode_t>(t_umask->mask()) : readUmask();
}

// A file system that keeps no modes or owners (FAT and exFAT through FUSE answer ENOSYS, the
// kernel's vfat EPERM for a mode it cannot store) has nothing to give: that is no failure. Only
// for a file this process made, whose owner it is, so EPERM cannot mean a missing right.
bool unsupportedHere(int err) noexcept
{
    return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM;
}

void changeMode(const UniqueFd& target, mode_t mode, const fs::path& reportAs)
{
    if (::fchmod(target.get(), mode) != 0 && !unsupportedHere(errno)) {
        raiseSystemError(errno, reportAs);
    }
}

// Gives `target` the replaced file's owner and group. Only the superuser may give a file away,
// and a user may keep only a group they belong to: EPERM just leaves those as they are.
void copyOwner(const struct stat& original, const UniqueFd& target, const fs::path& reportAs)
{
    if (::fchown(target.get(), original.st_uid, original.st_gid) == 0) {
        return;
    }
    if (!unsupportedHere(errno)) {
        raiseSystemError(errno, reportAs);
    }
    if (::fchown(target.get(), static_cast<uid_t>(-1), original.st_gid) != 0 &&
        !unsupportedHere(errno)) {
        raiseSystemError(errno, reportAs);
    }
}

// Calls `fetch` the way the extended-attribute calls want: the size first, then the bytes, again
// if they grew meanwhile. nullopt (errno set) when `fetch` fails.
std::optional<std::vector<char>> fetchSized(const std::function<ssize_t(char*, std::size_t)>& fetch)
{
    for (;;) {
        const ssize_t size = fetch(nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::vector<char> bytes(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : fetch(bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.resize(static_cast<std::size_t>(n));
            return bytes;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
}

// Copies every extended attribute: user ones, ACLs (system.posix_acl_access), security labels.
// The held file is reached through its /proc name, since the f*xattr calls refuse a handle
// opened only to hold it. ENOTSUP means the file system (or that namespace) has none.
void copyExtendedAttributes(const UniqueFd& original, const UniqueFd& target,
                            const fs::path& reportAs)
{
    const std::string from = procName(original);
    const auto names = fetchSized(
        [&](char* buffer, std::size_t size) { return ::listxattr(from.c_str(), buffer, size); });
    if (!names) {
        if (errno == ENOTSUP) {
            return;
        }
        raiseSystemError(errno, reportAs);
    }
    for (std::size_t at = 0; at < names->size();) {
        const char* name = names->data() + at;
        at += std::char_traits<char>::length(name) + 1;
        const auto value = fetchSized([&](char* buffer, std::size_t size) {
            return ::getxattr(from.c_str(), name, buffer, size);
        });
        if (!value) {
            if (errno == ENODATA) {
                continue; // removed meanwhile
            }
            raiseSystemError(errno, reportAs);
        }
        // A label the new file already carries (a security label given by the folder) is left
        // alone: setting it again may need a privilege.
        const auto present = fetchSized([&](char* buffer, std::size_t size) {
            return ::fgetxattr(target.get(), name, buffer, size);
        });
        if (present == value) {
            continue;
        }
        if (::fsetxattr(target.get(), name, value->data(), value->size(), 0) != 0 &&
            errno != ENOTSUP) {
            raiseSystemError(errno, reportAs);
        }
    }
}

// An unnamed file gets a name only through linkat: by its /proc name, which any user may use, or
// with AT_EMPTY_PATH where /proc is missing (that needs CAP_DAC_READ_SEARCH).
bool linkUnnamed(const UniqueFd& file, const UniqueFd& folder, const char* name)
{
    if (::linkat(AT_FDCWD, procName(file).c_str(), folder.get(), name, AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
        return false;
    }
    return ::linkat(file.get(), "", folder.get(), name, AT_EMPTY_PATH) == 0;
}

bool renameNoReplace([[maybe_unused]] const UniqueFd& folder, [[maybe_unused]] const char* from,
                     [[maybe_unused]] const char* to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(folder.get(), from, folder.get(), to, RENAME_NOREPLACE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

void sync(const UniqueFd& fd, const fs::path& reportAs)
{
    if (::fsync(fd.get()) != 0) {
        raiseSystemError(errno, reportAs);
    }
}

} // namespace

void UniqueFd::reset(int fd) noexcept
{
    const int old = std::exchange(m_fd, fd);
    if (old >= 0) {
        // Never retried: Linux releases the descriptor even when close reports EINTR.
        ::close(old);
    }
}

void closeChecked(UniqueFd& fd, const fs::path& name)
{
    if (::close(fd.release()) != 0) {
        raiseSystemError(errno, name);
    }
}

namespace {

// A file of /proc or /sys says it is regular and empty but has content made up as it is read:
// its size is not its length, so it would be encrypted to an empty file as if all went well.
bool isPseudoFile(const UniqueFd& fd)
{
    struct statfs info {};
    return ::fstatfs(fd.get(), &info) == 0 &&
           (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC);
}

} // namespace

UniqueFd openRegularFile(const fs::path& name, std::uint64_t& size)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for good.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    UniqueFd fd = tryOpenAt(AT_FDCWD, name.c_str(), kFlags);
    if (!fd) {
        // A socket cannot be opened at all (ENXIO): refused as the kind it is.
        const int err = errno;
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw EInOutError(io::kAccessDenied);
        }
        raiseSystemError(err, name);
    }
    const struct stat st = statOf(fd, name);
    if (!S_ISREG(st.st_mode) || isPseudoFile(fd)) {
        throw EInOutError(io::kAccessDenied);
    }
    size = static_cast<std::uint64_t>(st.st_size);
    clearNonBlocking(fd, name, kFlags);
    return fd;
}

// retryInterrupted, except that a signal that set `stop` ends the wait with ECancelled: a named
// pipe with no writer would otherwise keep Ctrl-C waiting for ever.
template <typename Call> auto retryUnlessStopped(Call call, const std::atomic<bool>* stop)
{
    auto result = call();
    while (result == -1 && errno == EINTR) {
        if (stop != nullptr && stop->load()) {
            throw ECancelled();
        }
        result = call();
    }
    return result;
}

UniqueFd openAnyFile(const fs::path& name, const std::atomic<bool>* stop)
{
    UniqueFd fd(retryUnlessStopped(
        [&] { return ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); }, stop));
    if (!fd) {
        raiseSystemError(errno, name);
    }
    return fd;
}

std::size_t readSome(const UniqueFd& fd, std::span<std::uint8_t> buffer, const fs::path& name,
                     const std::atomic<bool>* stop)
{
    const ssize_t n =
        retryUnlessStopped([&] { return ::read(fd.get(), buffer.data(), buffer.size()); }, stop);
    if (n < 0) {
        raiseSystemError(errno, name);
    }
    return static_cast<std::size_t>(n);
}

namespace {

// A write that takes no byte and reports no error would be asked again for ever: the file
// system takes no more, which the user knows as a full disk (as GNU's full_write has it).
[[noreturn]] void raiseTookNothing(const fs::path& name)
{
    raiseSystemError(ENOSPC, name);
}

} // namespace

void writeAll(const UniqueFd& fd, std::span<const std::uint8_t> bytes, const fs::path& name)
{
    std::size_t total = 0;
    while (total < bytes.size()) {
        const std::uint8_t* from = bytes.data() + total;
        const std::size_t left = bytes.size() - total;
        const ssize_t n = retryInterrupted([&] { return ::write(fd.get(), from, left); });
        if (n < 0) {
            raiseSystemError(errno, name);
        }
        if (n == 0) {
            raiseTookNothing(name);
        }
        total += static_cast<std::size_t>(n);
    }
}

namespace {

// The part of `pieces` not yet moved, from byte m_done of m_pieces[m_first] on; move() hands it
// to one readv or writev and steps past the bytes that call took.
class Vectors {
public:
    explicit Vectors(std::span<const std::span<std::uint8_t>> pieces) noexcept : m_pieces(pieces)
    {
        skipFull();
    }
    bool empty() const noexcept { return m_first == m_pieces.size(); }
    // `call(iovecs, count)` is the system call; returns the bytes it took.
    template <typename Call> std::size_t move(const Call& call, const fs::path& name)
    {
        int count = 0;
        for (std::size_t p = m_first; p < m_pieces.size() && count < kMost; ++p) {
            const std::size_t skip = p == m_first ? m_done : 0;
            m_vectors[static_cast<std::size_t>(count++)] =
                iovec{m_pieces[p].data() + skip, m_pieces[p].size() - skip};
        }
        const ssize_t n = retryInterrupted([&] { return call(m_vectors.data(), count); });
        if (n < 0) {
            raiseSystemError(errno, name);
        }
        advance(static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }

private:
    static constexpr int kMost = 64; // pieces per call (Linux takes 1,024)

    void advance(std::size_t n) noexcept
    {
        while (n > 0) {
            const std::size_t step = std::min(n, m_pieces[m_first].size() - m_done);
            m_done += step;
            n -= step;
            skipFull();
        }
    }
    void skipFull() noexcept
    {
        while (m_first < m_pieces.size() && m_done == m_pieces[m_first].size()) {
            ++m_first;
            m_done = 0;
        }
    }
    std::span<const std::span<std::uint8_t>> m_pieces;
    std::size_t m_first = 0;
    std::size_t m_done = 0;
    std::array<iovec, kMost> m_vectors{};
};

} // namespace

std::size_t readPieces(const UniqueFd& fd, std::span<const std::span<std::uint8_t>> pieces,
                       const fs::path& name)
{
    Vectors left(pieces);
    std::size_t total = 0;
    while (!left.empty()) {
        const std::size_t n =
            left.move([&](const iovec* v, int count) { return ::readv(fd.get(), v, count); }, name);
        if (n == 0) {
            break;
        }
        total += n;
    }
    return total;
}

void writePieces(const UniqueFd& fd, std::span<const std::span<std::uint8_t>> pieces,
                 const fs::path& name)
{
    Vectors left(pieces);
    while (!left.empty()) {
        if (left.move([&](const iovec* v, int count) { return ::writev(fd.get(), v, count); },
                      name) == 0) {
            raiseTookNothing(name);
        }
    }
}

std::uint64_t sizeOf(const UniqueFd& fd, const fs::path& name)
{
    return static_cast<std::uint64_t>(statOf(fd, name).st_size);
}

UniqueFd openFolderOf(const fs::path& name)
{
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    // O_PATH: a folder the user may search but not list still works.
    return openAt(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY, name);
}

bool nameTaken(const UniqueFd& folder, const fs::path& leaf, const fs::path& reportAs)
{
    struct stat st {};
    if (::fstatat(folder.get(), leaf.empty() ? "." : leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        raiseSystemError(errno, reportAs);
    }
    return false;
}

UniqueFd holdReplaceable(const UniqueFd& folder, const fs::path& leaf, const fs::path& reportAs)
{
    // "." for a destination named by its folder ("dir/"), which is then refused as a folder.
    const char* name = leaf.empty() ? "." : leaf.c_str();
    UniqueFd held = tryOpenAt(folder.get(), name, O_PATH | O_NOFOLLOW);
    if (!held) {
        if (errno == ENOENT) {
            return held;
        }
        raiseSystemError(errno, reportAs);
    }
    const struct stat st = statOf(held, reportAs);
    // Never replace a folder, a device (think /dev/null), a pipe or a file the user may not
    // write: renaming over it would succeed where writing into it must not.
    if (!S_ISREG(st.st_mode) || ::faccessat(folder.get(), name, W_OK, AT_EACCESS) != 0) {
        throw EInOutError(io::kAccessDenied);
    }
    if (st.st_nlink > 1) {
        throw ERefused(ErrorCode::DestinationHasLinks);
    }
    return held;
}

namespace {

constexpr std::uint64_t kNanoseconds = 1000000000U;

constexpr unsigned kIdentityFields = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME;

// The generation number of the regular file `name` in `folder` (ext2/3/4 give a reused inode a
// new one), read through a handle of its own, as the ioctl wants one that can read; 0 where the
// file cannot be opened so, or the file system has none. The handle's inode must be `index`: the
// name may have changed hands in between.
std::uint32_t generationOf(int folder, const char* name, int flags, std::uint64_t index)
{
    const UniqueFd fd = tryOpenAt(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | flags);
    // The request is declared as taking a long, and FUSE copies that many bytes back, though
    // ext2/3/4 write an int: room for the larger, zeroed.
    long generation = 0;
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != index ||
        ::ioctl(fd.get(), FS_IOC_GETVERSION, &generation) != 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(generation);
}

// `name` in `folder` as statx saw it; `reopen` reaches the same file for its generation number.
FileId idOf(const struct statx& sx, int folder, const char* name, int reopenFlags)
{
    FileId id;
    id.device = (std::uint64_t{sx.stx_dev_major} << 32U) | sx.stx_dev_minor;
    id.index = sx.stx_ino;
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        id.born =
            static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * kNanoseconds + sx.stx_btime.tv_nsec;
        return id;
    }
    id.changed =
        static_cast<std::uint64_t>(sx.stx_ctime.tv_sec) * kNanoseconds + sx.stx_ctime.tv_nsec;
    if ((sx.stx_mode & S_IFMT) == S_IFREG) {
        id.generation = generationOf(folder, name, reopenFlags, id.index);
    }
    return id;
}

// statx of `name` in `folder` (the handle itself for an empty name); false (errno set) on failure.
bool identify(int folder, const char* name, FileId& id)
{
    struct statx sx {};
    if (*name == '\0') {
        if (::statx(folder, name, AT_EMPTY_PATH, kIdentityFields, &sx) != 0) {
            return false;
        }
        // A handle opened only to hold its file (O_PATH) cannot be asked; its /proc name can.
        const std::string again = procName(folder);
        id = idOf(sx, AT_FDCWD, again.c_str(), 0);
        return true;
    }
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, kIdentityFields, &sx) != 0) {
        return false;
    }
    id = idOf(sx, folder, name, O_NOFOLLOW);
    return true;
}

} // namespace

FileId fileIdOf(const UniqueFd& fd, const fs::path& reportAs)
{
    FileId id;
    if (!identify(fd.get(), "", id)) {
        raiseSystemError(errno, reportAs);
    }
    return id;
}

std::optional<FileId> fileIdAt(const UniqueFd& folder, const fs::path& leaf,
                               const fs::path& reportAs)
{
    FileId id;
    if (!identify(folder.get(), leaf.empty() ? "." : leaf.c_str(), id)) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        raiseSystemError(errno, reportAs);
    }
    return id;
}

std::optional<NameLook> lookAtName(const fs::path& name)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &sx) != 0) {
        // Gone meanwhile, or its folder is; anything else (a folder that can be listed but not
        // entered, a path too long) is a file nobody may leave out in silence.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        raiseSystemError(errno, name);
    }
    NameLook look;
    look.size = sx.stx_size;
    switch (sx.stx_mode & S_IFMT) {
    case S_IFREG:
        look.type = fs::file_type::regular;
        break;
    case S_IFDIR:
        look.type = fs::file_type::directory;
        break;
    case S_IFLNK:
        look.type = fs::file_type::symlink;
        break;
    case S_IFBLK:
        look.type = fs::file_type::block;
        break;
    case S_IFCHR:
        look.type = fs::file_type::character;
        break;
    case S_IFIFO:
        look.type = fs::file_type::fifo;
        break;
    case S_IFSOCK:
        look.type = fs::file_type::socket;
        break;
    default:
        look.type = fs::file_type::unknown;
        break;
    }
    return look;
}

std::optional<FileId> fileIdOfName(const fs::path& name)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, name.c_str(), 0, kIdentityFields, &sx) != 0) {
        return std::nullopt;
    }
    return idOf(sx, AT_FDCWD, name.c_str(), 0);
}

void copyAttributes(const UniqueFd& original, const UniqueFd& target, const fs::path& reportAs)
{
    const struct stat st = statOf(original, reportAs);
    if (st.st_nlink > 1) {
        throw ERefused(ErrorCode::DestinationHasLinks);
    }
    copyOwner(st, target, reportAs);
    copyExtendedAttributes(original, target, reportAs);
    // Last: a change of owner clears the set-user-ID and set-group-ID bits, and an ACL's mask
    // follows the group bits set here.
    changeMode(target, st.st_mode & 07777, reportAs);
}

void giveNewFileMode(const UniqueFd& target, const fs::path& reportAs)
{
    changeMode(target, kDocumentMode & ~currentUmask(), reportAs);
}

UmaskSnapshot::UmaskSnapshot() : m_mask(readUmask()), m_outer(std::exchange(t_umask, this)) {}

UmaskSnapshot::~UmaskSnapshot()
{
    t_umask = m_outer;
}

void makeOwnerOnly(const UniqueFd& file, const fs::path& reportAs)
{
    changeMode(file, kPrivateMode, reportAs);
}

TemporaryFile::TemporaryFile(UniqueFd folder, TemporaryKind kind, const fs::path& reportAs)
    : m_folder(std::move(folder))
{
    if (kind == TemporaryKind::Unnamed) {
        m_fd = tryOpenAt(m_folder.get(), ".", O_TMPFILE | O_WRONLY, kPrivateMode);
        if (m_fd) {
            return;
        }
        // EISDIR: a kernel older than O_TMPFILE; EOPNOTSUPP: a file system without it.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            raiseSystemError(errno, reportAs);
        }
    }
    m_name = claimHiddenName(
        [&](const char* name) {
            m_fd = tryOpenAt(m_folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                             kPrivateMode);
            return static_cast<bool>(m_fd);
        },
        reportAs);
}

void TemporaryFile::linkUnderHiddenName(const fs::path& reportAs)
{
    m_name = claimHiddenName([&](const char* name) { return linkUnnamed(m_fd, m_folder, name); },
                             reportAs);
}

bool TemporaryFile::linkAsNew(const fs::path& leaf, const fs::path& reportAs)
{
    if (!linkUnnamed(m_fd, m_folder, leaf.c_str())) {
        if (errno == EEXIST) {
            return false;
        }
        raiseSystemError(errno, reportAs);
    }
    // fsync has reported every write, but a close that fails still withdraws the file.
    if (::close(m_fd.release()) != 0) {
        const int err = errno;
        ::unlinkat(m_folder.get(), leaf.c_str(), 0);
        raiseSystemError(err, reportAs);
    }
    return true;
}

std::optional<bool> TemporaryFile::exchangeIfExpected(const fs::path& leaf, const FileId& expected,
                                                      UniqueFd& original, const fs::path& reportAs)
{
#ifdef RENAME_EXCHANGE
    // The look before and a plain rename leave a gap in which another batch may put its output
    // in place. An exchange closes it: what came out is looked at after, with no gap, and given
    // its name back if it is not the agreed file. The agreed file is held open meanwhile, so no
    // newcomer can have its inode number, and its change time (a rename sets it) is no matter.
    if (::renameat2(m_folder.get(), m_name.c_str(), m_folder.get(), leaf.c_str(),
                    RENAME_EXCHANGE) == 0) {
        const std::optional<FileId> out = fileIdAt(m_folder, m_name, reportAs);
        if (out && *out == expected) {
            original.reset();
            // The replaced file is gone from here on; a failure to remove it leaves it under the
            // hidden name, never under the output's.
            if (::unlinkat(m_folder.get(), std::exchange(m_name, {}).c_str(), 0) != 0) {
                raiseSystemError(errno, reportAs);
            }
            return true;
        }
        if (::renameat2(m_folder.get(), m_name.c_str(), m_folder.get(), leaf.c_str(),
                        RENAME_EXCHANGE) != 0) {
            // The other file keeps the hidden name rather than be removed with the temporary.
            const int err = errno;
            m_name.clear();
            raiseSystemError(err, reportAs);
        }
        return false;
    }
    // EINVAL: a file system that cannot exchange names (vfat, FUSE); ENOSYS: an old kernel.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        raiseSystemError(errno, reportAs);
    }
#endif
    return std::nullopt;
}

bool TemporaryFile::replace(const fs::path& leaf, UniqueFd original, const FileId& expected,
                            const fs::path& reportAs, const std::function<void()>& beforeSwap)
{
    sync(m_fd, reportAs);
    if (m_name.empty()) {
        // A free name is simply claimed; a taken one can only be replaced by a rename, which
        // needs a name to rename from. Only a kill between those two steps leaves that name
        // behind, and the file under it is complete.
        if (linkAsNew(leaf, reportAs)) {
            return true;
        }
        linkUnderHiddenName(reportAs);
    }
    closeChecked(m_fd, reportAs);
    if (const std::optional<bool> settled =
            settleBeforeSwap(leaf, expected, reportAs, beforeSwap)) {
        return *settled;
    }
    if (const std::optional<bool> swapped =
            exchangeIfExpected(leaf, expected, original, reportAs)) {
        return *swapped;
    }
    // The best such a file system allows: the look just before the rename.
    if (::renameat(m_folder.get(), m_name.c_str(), m_folder.get(), leaf.c_str()) != 0) {
        raiseSystemError(errno, reportAs);
    }
    m_name.clear();
    return true;
}

bool TemporaryFile::publishNew(const fs::path& leaf, Publishing how, const fs::path& reportAs,
                               bool flushFirst)
{
    if (flushFirst) {
        sync(m_fd, reportAs);
    }
    if (m_name.empty()) {
        return linkAsNew(leaf, reportAs);
    }
    closeChecked(m_fd, reportAs);
    return publishNamed(leaf, how, reportAs);
}

TemporaryFile::Naming TemporaryFile::nameBy(Publishing way, const fs::path& leaf,
                                            const fs::path& reportAs)
{
    switch (way) {
    case Publishing::RenameNoReplace:
        if (renameNoReplace(m_folder, m_name.c_str(), leaf.c_str())) {
            m_name.clear();
            return Naming::Named;
        }
        if (errno == EEXIST) {
            return Naming::Taken;
        }
        // EINVAL: the file system does not know the flag; ENOSYS: the kernel lacks the call.
        if (errno != EINVAL && errno != ENOSYS) {
            raiseSystemError(errno, reportAs);
        }
        return Naming::CannotHere;
    case Publishing::LinkThenUnlink:
        // link() never replaces either; the temporary name then goes, leaving one name for the
        // file.
        if (::linkat(m_folder.get(), m_name.c_str(), m_folder.get(), leaf.c_str(), 0) == 0) {
            if (::unlinkat(m_folder.get(), std::exchange(m_name, {}).c_str(), 0) != 0) {
                raiseSystemError(errno, reportAs);
            }
            return Naming::Named;
        }
        if (errno == EEXIST) {
            return Naming::Taken;
        }
        // A file system without hard links: EPERM (exFAT through FUSE), EOPNOTSUPP or ENOSYS.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
            raiseSystemError(errno, reportAs);
        }
        return Naming::CannotHere;
    case Publishing::ClaimThenRename:
        break;
    }
    return claimThenRename(leaf, reportAs) ? Naming::Named : Naming::Taken;
}

namespace {

// The empty file that holds a name for this process, removed again unless dismissed, and only
// while it is still the file this process made.
class NameClaim final {
public:
    NameClaim(const UniqueFd& folder, const fs::path& leaf, UniqueFd held, const FileId& id)
        : m_folder(folder), m_leaf(leaf), m_held(std::move(held)), m_id(id)
    {}
    ~NameClaim()
    {
        if (!m_dismissed) {
            FileId now;
            if (identify(m_folder.get(), m_leaf.c_str(), now) && now == m_id) {
                // On a failure path already: the error that got here is the one reported.
                ::unlinkat(m_folder.get(), m_leaf.c_str(), 0);
            }
        }
    }
    NameClaim(const NameClaim&) = delete;
    NameClaim& operator=(const NameClaim&) = delete;

    void dismiss() noexcept { m_dismissed = true; }

private:
    const UniqueFd& m_folder;
    const fs::path& m_leaf;
    UniqueFd m_held; // keeps its inode number from being reused while the claim stands
    FileId m_id;
    bool m_dismissed = false;
};

} // namespace

bool TemporaryFile::claimThenRename(const fs::path& leaf, const fs::path& reportAs)
{
    UniqueFd claim = tryOpenAt(m_folder.get(), leaf.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kPrivateMode);
    if (!claim) {
        if (errno == EEXIST) {
            return false;
        }
        raiseSystemError(errno, reportAs);
    }
    FileId mine;
    if (!identify(claim.get(), "", mine)) {
        const int err = errno;
        ::unlinkat(m_folder.get(), leaf.c_str(), 0);
        raiseSystemError(err, reportAs);
    }
    NameClaim guard(m_folder, leaf, std::move(claim), mine);
    // Only the claim may be replaced: a file put in its place meanwhile is somebody else's.
    const std::optional<FileId> present = fileIdAt(m_folder, leaf, reportAs);
    if (!present || !unchangedSince(mine, *present)) {
        guard.dismiss();
        return false;
    }
    if (::renameat(m_folder.get(), m_name.c_str(), m_folder.get(), leaf.c_str()) != 0) {
        raiseSystemError(errno, reportAs);
    }
    guard.dismiss();
    m_name.clear();
    return true;
}

void TemporaryFile::discard() noexcept
{
    if (!m_name.empty()) {
        // On a failure path already: the error that got here is the one reported.
        ::unlinkat(m_folder.get(), m_name.c_str(), 0);
        m_name.clear();
    }
    m_fd.reset();
    m_folder.reset();
}

UniqueFd openForAppend(const fs::path& name, bool& created)
{
    // O_NONBLOCK: a FIFO in the log's place fails at once (no reader) instead of waiting.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK;
    UniqueFd fd = tryOpenAt(AT_FDCWD, name.c_str(), kFlags | O_EXCL, kDocumentMode);
    created = static_cast<bool>(fd);
    if (!fd && errno == EEXIST) {
        // Still O_CREAT: a file removed in between (or a dangling link) is made again rather
        // than failing the command; it then counts as an existing file.
        fd = tryOpenAt(AT_FDCWD, name.c_str(), kFlags, kDocumentMode);
    }
    if (!fd) {
        raiseSystemError(errno, name);
    }
    clearNonBlocking(fd, name);
    return fd;
}

void lockExclusive(const UniqueFd& fd, const fs::path& name)
{
    if (retryInterrupted([&] { return ::flock(fd.get(), LOCK_EX); }) != 0) {
        raiseSystemError(errno, name);
    }
}

bool truncateTo(const UniqueFd& fd, std::uint64_t length) noexcept
{
    return retryInterrupted([&] { return ::ftruncate(fd.get(), static_cast<off_t>(length)); }) == 0;
}

bool namesDevice(const fs::path& /*name*/)
{
    return false;
}

} // namespace qandor::core::platform
