// New files published without replacing anything: a temporary file, then renameat2 or link.
#include "core/newfile.h"

#include "core/errors.h"
#include "core/fd_io.h"
#include "core/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2 and RENAME_NOREPLACE (glibc 2.28 and later)
#include <cstdlib> // mkostemps
#include <string>
#include <utility>

namespace qandor::core {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise(int err, const fs::path& name)
{
    if (err == EEXIST) {
        throw ERefused(kNameTaken);
    }
    throw ioErrorFromErrno(err, name);
}

// Claims `name` for the file `temporary` without replacing anything; false when the kernel or the
// file system cannot do it this way (errno says why).
bool renameNoReplace([[maybe_unused]] const fs::path& temporary,
                     [[maybe_unused]] const fs::path& name)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

} // namespace

NewFile::NewFile(const fs::path& name) : m_name(name)
{
    checkNameLength(fs::absolute(name));
    // Checked early for a clear refusal before any work; publish() checks again atomically.
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) {
        throw ERefused(kNameTaken);
    }
    if (errno != ENOENT) {
        raise(errno, name);
    }

    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    // mkostemp creates the file with mode 0600 whatever the umask: the bytes are nobody else's
    // business, before and after publishing.
    std::string pattern = (folder / ".qandor-XXXXXX.new").string();
    int fd = -1;
    do {
        fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        raise(errno, name);
    }
    m_file.adopt(fd, pattern);
}

void NewFile::write(std::span<const std::uint8_t> bytes)
{
    detail::writeFully(m_file.fd(), bytes, m_name);
}

void NewFile::publish(Publishing how)
{
    m_file.flushAndClose(m_name);
    if (how == Publishing::RenameNoReplace) {
        if (renameNoReplace(m_file.name(), m_name)) {
            m_file.keep();
            return;
        }
        // EINVAL: the file system does not know the flag; ENOSYS: the kernel lacks the call.
        if (errno != EINVAL && errno != ENOSYS) {
            raise(errno, m_name);
        }
    }
    // link() never replaces either; the temporary name then goes, leaving one name for the file.
    if (::link(m_file.name().c_str(), m_name.c_str()) != 0) {
        raise(errno, m_name);
    }
    if (::unlink(m_file.name().c_str()) != 0) {
        raise(errno, m_file.name());
    }
    m_file.keep();
}

} // namespace qandor::core
