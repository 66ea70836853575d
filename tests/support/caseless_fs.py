#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A case-insensitive file system for tests: BACKING mounted at MOUNTPOINT, where names that
differ only in case are one file, as on a vfat stick or NTFS. Runs in the foreground until
unmounted (fusermount -u MOUNTPOINT)."""

import errno
import os
import sys

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


class Caseless(Operations):
    def __init__(self, backing):
        self.backing = backing

    def real(self, path):
        """The backing name of `path`, each part matched without regard to case."""
        at = self.backing
        for part in [p for p in path.split("/") if p]:
            try:
                names = os.listdir(at)
            except OSError:
                names = []
            match = next((n for n in names if n.lower() == part.lower()), part)
            at = os.path.join(at, match)
        return at

    def getattr(self, path, fh=None):
        st = os.lstat(self.real(path))
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime",
                "st_ctime", "st_ino")
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def access(self, path, mode):
        if not os.access(self.real(path), mode):
            raise FuseOSError(errno.EACCES)

    def mkdir(self, path, mode):
        os.mkdir(self.real(path), mode)

    def rmdir(self, path):
        os.rmdir(self.real(path))

    def unlink(self, path):
        os.unlink(self.real(path))

    def rename(self, old, new):
        os.rename(self.real(old), self.real(new))

    def link(self, target, source):
        # fusepy passes (new name, existing name).
        os.link(self.real(source), self.real(target))

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self.real(path), uid, gid)

    def truncate(self, path, length, fh=None):
        os.truncate(self.real(path), length)

    def utimens(self, path, times=None):
        os.utime(self.real(path), times)

    def statfs(self, path):
        st = os.statvfs(self.real(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
                "f_flag", "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}

    def open(self, path, flags):
        return os.open(self.real(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self.real(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    # No caching: a name looked up in another case must be matched again, and link counts that
    # change for an instant while a file is published must not linger.
    # use_ino: the backing inode numbers, so two names of one file are one file, as on vfat.
    FUSE(Caseless(os.path.abspath(sys.argv[1])), sys.argv[2], foreground=True, nothreads=True,
         use_ino=True, attr_timeout=0, entry_timeout=0, negative_timeout=0)
