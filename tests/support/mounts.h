// SPDX-License-Identifier: GPL-3.0-or-later
// The file systems users write to, mounted for a test from an image in the test's folder (a loop
// device for the kernel's, FUSE for the rest) for as long as the object lives. Linux only. Where
// the machine lacks what one needs (root, loop devices, /dev/fuse, a Debian package), mounted()
// is false and `reason` says why, for the test's skip message.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qandor::test {

enum class FileSystem {
    Ext4,      // a loop image; birth times and name exchange
    Ext2Small, // mkfs.ext2 -I 128: no birth time, inode numbers come back at once
    Tmpfs,
    ExFatFuse, // mount.exfat-fuse: no hard links, no RENAME_NOREPLACE, no modes
    FatFuse,   // fusefat: the same, and chmod is ENOSYS
    Ntfs3g,    // ntfs-3g: FUSE, inode numbers (MFT records) come back at once
    Caseless,  // tests/support/caseless_fs.py: names that differ only in case are one
};

std::string nameOf(FileSystem system);
const std::vector<FileSystem>& everyFileSystem();

class TestMount final {
public:
    // Below `work`: the mount point `mnt`, and the image (`image`) or the stand-in's backing
    // folder (`backing`), where a test may look at what was written past the file system.
    TestMount(FileSystem system, const std::filesystem::path& work);
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool mounted() const { return reason.empty(); }
    // The mounted file system's root.
    const std::filesystem::path& path() const { return m_at; }
    std::string reason;

private:
    bool isMounted() const;
    bool run(const std::vector<std::string>& command);
    void waitForMount();
    void startStandIn(const std::filesystem::path& backing);
    void mountImage(FileSystem system, const std::filesystem::path& image);

    std::filesystem::path m_at;
    std::string m_loop;  // a loop device this object attached, detached after
    pid_t m_daemon = -1; // the stand-in, which runs in the foreground
};

} // namespace qandor::test
