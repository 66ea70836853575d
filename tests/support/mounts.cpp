// SPDX-License-Identifier: GPL-3.0-or-later
// Test mounts: an image made by the file system's own mkfs, mounted by its own driver.
#include "support/mounts.h"

#include "support/process.h"
#include "support/waits.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace qandor::test {

namespace fs = std::filesystem;

namespace {

// 32 shifted left by 20 bits is 33,554,432 bytes, or 32 MiB, the same room the tmpfs mount gets
// from size=32m.
constexpr std::uintmax_t kImageBytes = 32U << 20U;

bool runnable(const char* program)
{
    return ::access(program, X_OK) == 0;
}

// One row of the table below. Text a file system has no use for is an empty string and not null,
// because the constructor reads the first character of mkfs and mounter without checking the
// pointer.
struct Recipe {
    FileSystem system;
    const char* name;
    bool kernel;         // mounted by the kernel: needs root (and a loop device for an image)
    const char* package; // what provides the tools, for the skip message
    const char* mkfs;    // empty for none
    std::vector<std::string> mkfsOptions;
    const char* mounter; // a FUSE program taking IMAGE MOUNTPOINT; empty: mount(8)
    std::vector<std::string> mountOptions;
};

// Built at the first call and kept until the process ends, so references handed out by recipeOf
// stay valid. The row order is also the order everyFileSystem returns.
const std::vector<Recipe>& recipes()
{
    static const std::vector<Recipe> all = {
        {FileSystem::Ext4, "ext4", true, "e2fsprogs", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, "", {}},
        {FileSystem::Ext2Small,
         "ext2 (128-byte inodes)",
         true,
         "e2fsprogs",
         "/usr/sbin/mkfs.ext2",
         {"-q", "-F", "-I", "128"},
         "",
         {}},
        {FileSystem::Tmpfs, "tmpfs", true, "", "", {}, "", {}},
        {FileSystem::ExFatFuse,
         "exFAT (FUSE)",
         false,
         "exfatprogs and exfat-fuse",
         "/usr/sbin/mkfs.exfat",
         {},
         "/usr/sbin/mount.exfat-fuse",
         {}},
        {FileSystem::FatFuse,
         "FAT (fusefat)",
         false,
         "dosfstools and fusefat",
         "/usr/sbin/mkfs.vfat",
         {},
         "/usr/bin/fusefat",
         {"-o", "rw+"}},
        {FileSystem::Ntfs3g,
         "NTFS (ntfs-3g)",
         false,
         "ntfs-3g",
         "/usr/sbin/mkntfs",
         {"-F", "-q", "-f"},
         "/usr/bin/ntfs-3g",
         {}},
        {FileSystem::Caseless,
         "case-insensitive stand-in (FUSE)",
         false,
         "python3-fusepy",
         "",
         {},
         "",
         {}},
    };
    return all;
}

const Recipe& recipeOf(FileSystem system)
{
    for (const Recipe& recipe : recipes()) {
        if (recipe.system == system) {
            return recipe;
        }
    }
    // A value without a row falls back to the first one, ext4, so a new FileSystem needs its own
    // row or it takes ext4's name and tools.
    return recipes().front();
}

} // namespace

std::string nameOf(FileSystem system)
{
    return recipeOf(system).name;
}

const std::vector<FileSystem>& everyFileSystem()
{
    static const std::vector<FileSystem> all = [] {
        std::vector<FileSystem> systems;
        for (const Recipe& recipe : recipes()) {
            systems.push_back(recipe.system);
        }
        return systems;
    }();
    return all;
}

bool TestMount::run(const std::vector<std::string>& command)
{
    // The first element is the program and the rest are its arguments, so the command must not be
    // empty. A failure leaves text such as "/usr/bin/mount failed (1): " plus the tool's error
    // output in reason.
    const ToolRun done = runTool(command.front(), {command.begin() + 1, command.end()});
    if (done.status != 0) {
        reason = command.front() + " failed (" + std::to_string(done.status) + "): " + done.err;
        return false;
    }
    return true;
}

bool TestMount::isMounted() const
{
    std::ifstream mounts("/proc/mounts");
    // Appended, not summed: GCC 12 warns about its own inlined string sum (-Wrestrict).
    std::string wanted(1, ' ');
    // The spaces on both sides make the path match as a whole field: " /tmp/a/mnt " is not found
    // in a line for /tmp/a/mnt2.
    wanted.append(m_at.string()).push_back(' ');
    for (std::string line; std::getline(mounts, line);) {
        if (line.find(wanted) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void TestMount::waitForMount()
{
    const auto deadline = std::chrono::steady_clock::now() + scaled(kWaitLimit);
    while (!isMounted() && std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. That
        // reaps it, so m_daemon becomes -1 to keep the destructor from signalling a pid the system
        // may have given to another process.
        if (m_daemon > 0 && ::waitpid(m_daemon, nullptr, WNOHANG) == m_daemon) {
            m_daemon = -1;
            reason = "the FUSE file system did not start (python3-fusepy missing, or no "
                     "permission to mount)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Looks once more, as the mount may have appeared between the last check and the deadline.
    if (!isMounted()) {
        reason = "the file system did not mount in time";
    }
}

// A missing tool or right, or a failed mount, is not thrown but left as text in reason. The object
// is then still fully constructed, so the destructor runs and clears up whatever was started.
TestMount::TestMount(FileSystem system, const fs::path& work) : m_at(work / "mnt")
{
    const Recipe& recipe = recipeOf(system);
    fs::create_directories(m_at);
    if (recipe.kernel && ::geteuid() != 0) {
        reason = std::string("mounting ") + recipe.name + " needs root";
        return;
    }
    if (!recipe.kernel &&
        (::access("/dev/fuse", R_OK | W_OK) != 0 || !runnable("/usr/bin/fusermount"))) {
        reason = "FUSE is not available here (/dev/fuse, fusermount)";
        return;
    }
    // Empty entries are passed over first: tmpfs has neither tool, and testing an empty path with
    // runnable would fail and skip it.
    if ((*recipe.mkfs != '\0' && !runnable(recipe.mkfs)) ||
        (*recipe.mounter != '\0' && !runnable(recipe.mounter))) {
        reason = std::string(recipe.name) + " needs " + recipe.package + " (not installed)";
        return;
    }
    if (system == FileSystem::Caseless) {
        startStandIn(work / "backing");
    } else if (system == FileSystem::Tmpfs) {
        // Waits only after a successful mount; otherwise the timeout message would replace the
        // reason that run has just stored.
        if (run({"/usr/bin/mount", "-t", "tmpfs", "-o", "size=32m", "tmpfs", m_at.string()})) {
            waitForMount();
        }
    } else {
        mountImage(system, work / "image");
    }
}

void TestMount::startStandIn(const fs::path& backing)
{
    fs::create_directories(backing);
    m_daemon = ::fork();
    // The child becomes the Python file system. If exec fails, _exit ends it at once, without the
    // exit handlers and buffered output copied from the test process, and waitForMount sees it
    // gone and stops early.
    if (m_daemon == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execl("/usr/bin/python3", "python3", QANDOR_CASELESS_FS, backing.c_str(), m_at.c_str(),
                nullptr);
        ::_exit(127);
    }
    waitForMount();
}

void TestMount::mountImage(FileSystem system, const fs::path& image)
{
    const Recipe& recipe = recipeOf(system);
    {
        // Creates the file empty, since resize_file works only on one that exists.
        std::ofstream(image, std::ios::binary).close();
    }
    fs::resize_file(image, kImageBytes);
    std::vector<std::string> mkfs{recipe.mkfs};
    mkfs.insert(mkfs.end(), recipe.mkfsOptions.begin(), recipe.mkfsOptions.end());
    mkfs.push_back(image.string());
    if (!run(mkfs)) {
        return;
    }
    std::vector<std::string> mount;
    std::string device = image.string();
    if (recipe.kernel) {
        mount = {"/usr/bin/mount", "-o", "loop"};
    } else {
        mount = {recipe.mounter};
        mount.insert(mount.end(), recipe.mountOptions.begin(), recipe.mountOptions.end());
        // Run by root, mount.exfat-fuse asks the kernel for a block device (fuseblk).
        if (system == FileSystem::ExFatFuse && ::geteuid() == 0) {
            // Attaches the image to the first free loop device and prints its name: "/dev/loop0"
            // and a newline become "/dev/loop0" in m_loop.
            const ToolRun attached = runTool("/usr/sbin/losetup", {"-f", "--show", device});
            if (attached.status != 0 || attached.out.empty()) {
                reason = "no loop device for the exFAT image: " + attached.err;
                return;
            }
            // Stored before mounting, so the destructor detaches the device even when the mount
            // fails.
            m_loop = attached.out.substr(0, attached.out.find('\n'));
            device = m_loop;
        }
    }
    mount.push_back(device);
    mount.push_back(m_at.string());
    if (run(mount)) {
        waitForMount();
    }
}

TestMount::~TestMount()
{
    // Order matters here: unmount first, then end the daemon that serves the mount, and detach the
    // loop device last, when the file system no longer uses it.
    if (isMounted()) {
        const bool root = ::geteuid() == 0;
        const ToolRun done = runTool(root ? "/usr/bin/umount" : "/usr/bin/fusermount",
                                     root ? std::vector<std::string>{m_at.string()}
                                          : std::vector<std::string>{"-u", m_at.string()});
        if (done.status != 0 && root) {
            // Something still holds it (a tool a failed test left running): detach it anyway.
            static_cast<void>(runTool("/usr/bin/umount", {"-l", m_at.string()}));
        }
    }
    // The guard matters because kill treats 0 and -1 as whole groups of processes.
    if (m_daemon > 0) {
        ::kill(m_daemon, SIGTERM);
        ::waitpid(m_daemon, nullptr, 0);
    }
    if (!m_loop.empty()) {
        static_cast<void>(runTool("/usr/sbin/losetup", {"-d", m_loop}));
    }
}

} // namespace qandor::test
