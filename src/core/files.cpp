// File services over POSIX calls. Every call's outcome is tested; EINTR is retried and short
// reads and writes continue, so callers see either every byte or an EInOutError.
#include "core/files.h"

#include "core/errors.h"
#include "core/fd_io.h"
#include "core/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

namespace qandor::core {

namespace fs = std::filesystem;

namespace {

// Files are created with these bits before the umask, as any new document is.
constexpr mode_t kNewFileMode = 0666;

[[noreturn]] void raise(const fs::path& name)
{
    throw ioErrorFromErrno(errno, name);
}

fs::path temporaryNameIn(const fs::path& folder)
{
    // A short fixed-length name, so a destination name near the system's limit still leaves room
    // for its temporary neighbour.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, ".qandor-%016llx.tmp",
                  static_cast<unsigned long long>(generator()));
    return folder / buffer;
}

} // namespace

namespace detail {

std::size_t readFully(int fd, std::span<std::uint8_t> buffer, const fs::path& name,
                      std::optional<std::uint64_t> offset)
{
    std::size_t total = 0;
    while (total < buffer.size()) {
        const std::size_t wanted = buffer.size() - total;
        const ssize_t n =
            offset ? ::pread(fd, buffer.data() + total, wanted, static_cast<off_t>(*offset + total))
                   : ::read(fd, buffer.data() + total, wanted);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            raise(name);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

void writeFully(int fd, std::span<const std::uint8_t> bytes, const fs::path& name,
                std::optional<std::uint64_t> offset)
{
    std::size_t total = 0;
    while (total < bytes.size()) {
        const std::size_t left = bytes.size() - total;
        const ssize_t n =
            offset ? ::pwrite(fd, bytes.data() + total, left, static_cast<off_t>(*offset + total))
                   : ::write(fd, bytes.data() + total, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            raise(name);
        }
        total += static_cast<std::size_t>(n);
    }
}

void TemporaryFile::adopt(int fd, fs::path name) noexcept
{
    discard();
    m_fd = fd;
    m_name = std::move(name);
}

void TemporaryFile::flushAndClose(const fs::path& reportAs)
{
    if (::fsync(m_fd) != 0) {
        raise(reportAs);
    }
    // The handle is gone whatever close() says, so it is never closed twice.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        raise(reportAs);
    }
}

void TemporaryFile::discard() noexcept
{
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
    if (!m_name.empty()) {
        ::unlink(m_name.c_str());
        m_name.clear();
    }
}

} // namespace detail

InputFile::InputFile(const fs::path& name) : m_name(name)
{
    checkNameLength(fs::absolute(name));
    do {
        m_fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        raise(name);
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(m_fd);
        m_fd = -1;
        throw ioErrorFromErrno(err, name);
    }
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_name(std::move(other.m_name)), m_fd(std::exchange(other.m_fd, -1))
{}

InputFile::~InputFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer)
{
    return detail::readFully(m_fd, buffer, m_name);
}

std::size_t InputFile::readAt(std::span<std::uint8_t> buffer, std::uint64_t offset)
{
    return detail::readFully(m_fd, buffer, m_name, offset);
}

void InputFile::readRecord(std::span<std::uint8_t> buffer)
{
    if (read(buffer) != buffer.size()) {
        throw EInOutError(io::kReadBeyondEnd);
    }
}

std::uint64_t InputFile::size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        raise(m_name);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

OutputFile::OutputFile(const fs::path& destination) : m_destination(destination)
{
    checkNameLength(fs::absolute(destination));

    std::error_code ec;
    // A link is followed: the file it points to is the one replaced, and the link stays.
    if (fs::is_symlink(destination, ec)) {
        m_destination = fs::weakly_canonical(destination, ec);
        if (ec) {
            throw ioErrorFromErrno(ec.value(), destination);
        }
    }

    mode_t mode = kNewFileMode;
    bool replacing = false;
    struct stat st {};
    if (::stat(m_destination.c_str(), &st) == 0) {
        // Never replace a folder, a device (think /dev/null), a pipe or a file the user may not
        // write: renaming over it would succeed where writing into it must not.
        if (!S_ISREG(st.st_mode) ||
            ::faccessat(AT_FDCWD, m_destination.c_str(), W_OK, AT_EACCESS) != 0) {
            throw EInOutError(io::kAccessDenied);
        }
        mode = st.st_mode & 07777;
        replacing = true;
    } else if (errno != ENOENT) {
        raise(destination);
    }

    const fs::path folder =
        m_destination.has_parent_path() ? m_destination.parent_path() : fs::path(".");
    for (int attempt = 0; m_file.fd() < 0; ++attempt) {
        fs::path temporary = temporaryNameIn(folder);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_file.adopt(fd, std::move(temporary));
        } else if (errno != EINTR && (errno != EEXIST || attempt > 100)) {
            raise(destination);
        }
    }
    // The replaced file's bits are kept exactly; the umask only shapes new files.
    if (replacing && ::fchmod(m_file.fd(), mode) != 0) {
        const int err = errno;
        m_file.discard();
        throw ioErrorFromErrno(err, destination);
    }
}

void OutputFile::write(std::span<const std::uint8_t> bytes)
{
    detail::writeFully(m_file.fd(), bytes, m_destination);
}

void OutputFile::writeAt(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    detail::writeFully(m_file.fd(), bytes, m_destination, offset);
}

void OutputFile::commit()
{
    m_file.flushAndClose(m_destination);
    if (::rename(m_file.name().c_str(), m_destination.c_str()) != 0) {
        raise(m_destination);
    }
    m_file.keep();
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

AppendFile::AppendFile(const fs::path& name) : m_name(name)
{
    checkNameLength(fs::absolute(name));
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    do {
        m_fd = ::open(name.c_str(), kFlags | O_EXCL, kNewFileMode);
    } while (m_fd < 0 && errno == EINTR);
    m_created = m_fd >= 0;
    if (m_fd < 0 && errno == EEXIST) {
        // Still O_CREAT: a file removed in between (or a dangling link) is made again rather than
        // failing the command; it then counts as an existing file.
        do {
            m_fd = ::open(name.c_str(), kFlags, kNewFileMode);
        } while (m_fd < 0 && errno == EINTR);
    }
    if (m_fd < 0) {
        raise(name);
    }
}

AppendFile::~AppendFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void AppendFile::write(std::span<const std::uint8_t> bytes)
{
    detail::writeFully(m_fd, bytes, m_name);
}

void AppendFile::close()
{
    if (m_fd < 0) {
        return;
    }
    // The handle is gone whatever close() says, so it is never closed twice.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        raise(m_name);
    }
}

} // namespace qandor::core
