// SPDX-License-Identifier: GPL-3.0-or-later
// The system's file primitives: the whole interface between the file services and the operating
// system. files_posix.cpp and files_win32.cpp implement it (CMake picks one), so the rest of the
// core never tests which system it runs on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace qandor::core {

// Where a safe writer keeps its bytes until they are complete. Unnamed leaves no trace if the
// process dies; the file system may lack it, and then a hidden name readable only by its owner
// is used. Tests ask for Named to exercise that fallback anywhere.
enum class TemporaryKind { Unnamed, Named };

// How a named temporary file claims a name that must be free. The link route exists for kernels
// and file systems that lack renameat2's RENAME_NOREPLACE; the claim route for those that have
// neither that nor hard links (FUSE mounts of exFAT or FAT, gvfs): the name is taken by an
// exclusive create, and the finished file renamed over that claim. Each route falls back to the
// next where the file system refuses it; tests pick one to exercise it.
enum class Publishing { RenameNoReplace, LinkThenUnlink, ClaimThenRename };

// A file's identity: device, inode and birth time on Linux (an inode number is reused as soon as
// its file is gone; the birth time tells the newcomer apart where the file system keeps one),
// volume serial number and file index on Windows (NTFS's index holds a reuse count of its own).
// Two names with the same identity are the same file.
//
// Where the birth time is missing (ext2, ext4 with small inodes, every FUSE file system), a file
// made later in the place of one seen earlier may get its inode number back; its change time and
// the file system's generation number tell it apart. They are not part of "the same file" (a
// rename or a chmod changes the change time), only of unchangedSince().
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t born = 0;       // nanoseconds; 0 where unknown
    std::uint64_t changed = 0;    // with born 0: the change time in nanoseconds
    std::uint32_t generation = 0; // with born 0: the inode's generation where the system has one
    bool operator==(const FileId& other) const noexcept
    {
        return device == other.device && index == other.index && born == other.born;
    }
};

// True when `now` is the file `seen` was, untouched since: never a file made later that got its
// inode number back.
inline bool unchangedSince(const FileId& seen, const FileId& now) noexcept
{
    return seen == now && seen.changed == now.changed && seen.generation == now.generation;
}

namespace platform {

// An open handle of the system, closed exactly once: by its destructor (failure paths) or by
// closeChecked() where a failing close must be heard. Only the platform's twin makes them: a file
// descriptor on Linux, a HANDLE on Windows (kernel handles keep their meaning in 32 bits).
class UniqueFd final {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    int release() noexcept { return std::exchange(m_fd, -1); }
    // Closes what it holds (a failing close goes unheard: for paths that already failed) and
    // takes `fd`.
    void reset(int fd = -1) noexcept;

private:
    int m_fd = -1;
};

// Closes now; a failure (some file systems report a lost write only here) raises EInOutError
// for `name`. The handle is gone either way.
void closeChecked(UniqueFd& fd, const std::filesystem::path& name);

// Opens an existing regular file for reading without ever blocking: a FIFO, socket, device or
// folder is refused with "File access denied" before a byte is read. `size` gets its length as
// the open found it.
UniqueFd openRegularFile(const std::filesystem::path& name, std::uint64_t& size);
// Opens anything readable, waiting as its kind requires (a named pipe for its writer). A signal
// that sets `stop` while it waits raises ECancelled.
UniqueFd openAnyFile(const std::filesystem::path& name, const std::atomic<bool>* stop = nullptr);

// One read of up to buffer.size() bytes; 0 only at the end of the file. A signal that sets `stop`
// while it waits raises ECancelled.
std::size_t readSome(const UniqueFd& fd, std::span<std::uint8_t> buffer,
                     const std::filesystem::path& name, const std::atomic<bool>* stop = nullptr);
// Every byte, at the file position.
void writeAll(const UniqueFd& fd, std::span<const std::uint8_t> bytes,
              const std::filesystem::path& name);
// readSome until `pieces` are full, in order, or the file ends; writeAll of each piece in turn.
// One system call for many pieces where the system has it (readv, writev): the pieces of one
// buffer that the cipher lays out apart.
std::size_t readPieces(const UniqueFd& fd, std::span<const std::span<std::uint8_t>> pieces,
                       const std::filesystem::path& name);
void writePieces(const UniqueFd& fd, std::span<const std::span<std::uint8_t>> pieces,
                 const std::filesystem::path& name);
std::uint64_t sizeOf(const UniqueFd& fd, const std::filesystem::path& name);

// The folder that holds `name` (the current folder for a bare name), held open: a safe writer
// works relative to it, so renaming the folder or re-pointing a link on its path meanwhile cannot
// split its steps.
UniqueFd openFolderOf(const std::filesystem::path& name);
// Whether anything at all (a file, folder, dangling link...) has the name `leaf` in `folder`.
bool nameTaken(const UniqueFd& folder, const std::filesystem::path& leaf,
               const std::filesystem::path& reportAs);
// The existing file `leaf` in `folder` that a destination replaces, held without opening it for
// reading or writing (so a device is never opened); empty when no file has the name. Refuses a
// folder, a non-regular file or a file the user may not write ("File access denied"), and a file
// with other hard links (ERefused DestinationHasLinks).
UniqueFd holdReplaceable(const UniqueFd& folder, const std::filesystem::path& leaf,
                         const std::filesystem::path& reportAs);
// The identity of the file a handle holds.
FileId fileIdOf(const UniqueFd& fd, const std::filesystem::path& reportAs);
// The identity of whatever has the name `leaf` in `folder` now (a link as itself); nullopt when
// nothing has it.
std::optional<FileId> fileIdAt(const UniqueFd& folder, const std::filesystem::path& leaf,
                               const std::filesystem::path& reportAs);
// What has the name `name` itself (a link is not followed), by one look: its kind and, for a
// regular file, its length. nullopt when nothing has the name (any more). A look that fails for
// another reason raises EInOutError with its cause: a folder that can be listed but not entered
// ("File access denied"), a path too long or a name the system cannot open as it is listed
// ("Invalid filename": on Windows a device's name such as con.txt, a final dot or space).
struct NameLook {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uint64_t size = 0;
};
std::optional<NameLook> lookAtName(const std::filesystem::path& name);

// The identity of the file `name` leads to (links followed), by one look; nullopt when it has none
// to show (nothing has the name, or the look fails).
std::optional<FileId> fileIdOfName(const std::filesystem::path& name);
// Gives `target` what the replaced file `original` had: its owner and group where the user may
// set them, its extended attributes (ACLs included) and its permission bits. Checks the links
// again, since one may have appeared while the bytes were written.
void copyAttributes(const UniqueFd& original, const UniqueFd& target,
                    const std::filesystem::path& reportAs);
// Gives `target` the permission bits of a new document: 0666 less the umask (on Windows the
// folder's inherited access list, which it has from its creation).
void giveNewFileMode(const UniqueFd& target, const std::filesystem::path& reportAs);
// While one lives, giveNewFileMode on its thread takes the umask read when it was made instead of
// reading it for every file: a batch of thousands of files asks once. Nothing in Qandor changes
// the umask while files are written. (Windows has no umask: there it does nothing.)
class UmaskSnapshot final {
public:
    UmaskSnapshot();
    ~UmaskSnapshot();
    UmaskSnapshot(const UmaskSnapshot&) = delete;
    UmaskSnapshot& operator=(const UmaskSnapshot&) = delete;
    UmaskSnapshot(UmaskSnapshot&&) = delete;
    UmaskSnapshot& operator=(UmaskSnapshot&&) = delete;

    unsigned mask() const noexcept { return m_mask; }

private:
    unsigned m_mask = 0;
    const UmaskSnapshot* m_outer = nullptr; // the one it stands in for until it goes
};
// Makes `file` readable and writable by its owner only, for good (a key file): mode 0600, on
// Windows an access list with one entry, the user's own, that inherits nothing from the folder.
void makeOwnerOnly(const UniqueFd& file, const std::filesystem::path& reportAs);

// An empty file of mode 0600 in a held folder, removed by the destructor until it is given its
// final name, so a failure leaves neither a partial file nor a stray one. (On Windows: always
// named and hidden, with the folder's access list, opened without sharing; see files_win32.cpp.)
//
// What a killed process can still leave, always in the destination's folder:
// - unnamed file: nothing while the bytes are written, and nothing when the final name is free
//   (one linkat claims it). Replacing an existing file needs a name to rename from, made only
//   once the file is complete and flushed: a kill between that link and the rename leaves the
//   complete new file as ".qandor-<16 hex digits>.tmp", with the destination's final mode.
// - named fallback (file systems without O_TMPFILE: vfat, NFS, many FUSE ones): the partial file
//   is ".qandor-<16 hex digits>.tmp", mode 0600 (where the file system keeps modes), from the
//   start; a kill leaves it.
// - claim route (no RENAME_NOREPLACE, no hard links): a kill between the claim and the rename
//   also leaves an empty file of mode 0600 under the final name, beside the complete hidden one.
class TemporaryFile final {
public:
    TemporaryFile() noexcept = default;
    // Unnamed when `kind` asks for it and the file system can; under a fresh hidden name
    // otherwise.
    TemporaryFile(UniqueFd folder, TemporaryKind kind, const std::filesystem::path& reportAs);
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;

    const UniqueFd& fd() const noexcept { return m_fd; }
    const UniqueFd& folder() const noexcept { return m_folder; }
    // The hidden name in the folder; empty while the file has none.
    const std::string& name() const noexcept { return m_name; }

    // Flushes to disk, then puts the file in the place of `leaf`, replacing the file `expected`
    // that has that name, held by `original` until the name has changed hands (on Linux a held
    // file keeps its inode number from being reused; Windows lets it go first, as a file open
    // anywhere cannot be replaced there). Another file in its place is never replaced: false
    // (and the file still temporary) then. Where the system can exchange two names, the file
    // that came out is checked after the exchange, and put back if it is not `expected`; else
    // the check comes just before the rename. A name that has meanwhile become free is claimed
    // as new. `beforeSwap`, a test seam, runs after the last look before the names change.
    bool replace(const std::filesystem::path& leaf, UniqueFd original, const FileId& expected,
                 const std::filesystem::path& reportAs,
                 const std::function<void()>& beforeSwap = {});
    // Flushes to disk (unless `flushFirst` is false), then gives the file the name `leaf` only if
    // nothing has it, even something that appeared meanwhile; false (and the file still
    // temporary) when the name is taken.
    bool publishNew(const std::filesystem::path& leaf, Publishing how,
                    const std::filesystem::path& reportAs, bool flushFirst = true);
    void discard() noexcept;

private:
    // What one way of giving the hidden name's file the name `leaf` came to.
    enum class Naming { Named, Taken, CannotHere };
    // publishNew for a file that has its hidden name, closed and flushed: `how` first, then each
    // later way while the file system cannot do the one tried (files.cpp, for every system).
    bool publishNamed(const std::filesystem::path& leaf, Publishing how,
                      const std::filesystem::path& reportAs);
    // replace's last look, for a file that has its hidden name, closed and flushed: what holds
    // `leaf` now must be the file the user agreed to replace, untouched, not another output of a
    // batch or a file made meanwhile. Claims the name as new when it has become free (the
    // outcome then), refuses when another file holds it (false), and otherwise runs `beforeSwap`
    // and returns nullopt for the system's own swap (files.cpp, for every system).
    std::optional<bool> settleBeforeSwap(const std::filesystem::path& leaf, const FileId& expected,
                                         const std::filesystem::path& reportAs,
                                         const std::function<void()>& beforeSwap);
    // One way, as the system does it (files_posix.cpp, files_win32.cpp): the hidden name is gone
    // when Named; nothing changed when Taken or CannotHere.
    Naming nameBy(Publishing way, const std::filesystem::path& leaf,
                  const std::filesystem::path& reportAs);
    // Exchanges the finished file with `leaf` where the file system can, and keeps the exchange
    // only if what came out is `expected` (true), else exchanges back (false); nullopt where
    // names cannot be exchanged. `original` is let go once the exchange is kept.
    std::optional<bool> exchangeIfExpected(const std::filesystem::path& leaf,
                                           const FileId& expected, UniqueFd& original,
                                           const std::filesystem::path& reportAs);
    // Takes the free name `leaf` by an exclusive create, then renames the file over that claim
    // (false when the name is taken). The claim goes again on any failure.
    bool claimThenRename(const std::filesystem::path& leaf, const std::filesystem::path& reportAs);
    // Gives the unnamed file the name `leaf` if it is free (false when it is not) and closes it.
    bool linkAsNew(const std::filesystem::path& leaf, const std::filesystem::path& reportAs);
    // Gives the unnamed file a fresh hidden name; its bytes are complete by then.
    void linkUnderHiddenName(const std::filesystem::path& reportAs);

    UniqueFd m_folder;
    UniqueFd m_fd;
    std::string m_name;
};

// An append-only file (the log) whose writers take turns under an exclusive lock.
// Opens `name` for appending, creating it (0666 less the umask) when missing; `created` says
// whether this call made it. Never blocks, even on a pipe.
UniqueFd openForAppend(const std::filesystem::path& name, bool& created);
// Waits for the exclusive lock on the whole file; it ends when the handle closes.
void lockExclusive(const UniqueFd& fd, const std::filesystem::path& name);
// Cuts the file back to `length` bytes; false (errno set) when it cannot.
bool truncateTo(const UniqueFd& fd, std::uint64_t length) noexcept;

// Whether the system reads `name` as a device rather than as a file in a folder: on Windows NUL,
// CON, COM1.txt (by the running Windows' rule) and "\\.\NUL"; never on Linux, where a device is
// a file of its own kind that its status shows.
bool namesDevice(const std::filesystem::path& name);

} // namespace platform
} // namespace qandor::core
