#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes an MSI that wixl wrote the same from build to build.

wixl (msitools 0.101) writes everything but the summary information the same each time: that
stream carries the time of the build twice (created, last saved) and a random package code
(the revision number). This rewrites the two times as SOURCE_DATE_EPOCH and the package code as
a UUID derived from the rest of the file, so two different installers still get two different
codes, as Windows Installer asks, while one commit gives one file. The stream's values keep their
places and lengths, so nothing else in the file moves.

Usage: msi-fixed-summary.py MSI EPOCH
"""
import hashlib
import re
import struct
import sys
import uuid

# The summary information's property set (FMTID_SummaryInformation, as stored on disk).
FMTID = uuid.UUID("F29F85E0-4FF9-1068-AB91-08002B27B3D9").bytes_le
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 0x1E, 0x40
# Qandor's own namespace for derived package codes (the one cmake/WindowsMsi.cmake uses).
NAMESPACE = uuid.UUID("816E670D-071F-4D8B-865F-4EDF37CEB437")
GUID_TEXT = re.compile(rb"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")


def fail(message):
    sys.exit(f"msi-fixed-summary: {message}")


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        fail("usage: msi-fixed-summary.py MSI EPOCH")
    path, epoch = sys.argv[1], int(sys.argv[2])
    data = bytearray(open(path, "rb").read())

    # The stream is a few hundred bytes in consecutive mini sectors: its header (byte order,
    # version, system, class, section count) is 28 bytes before the FMTID.
    if data.count(FMTID) != 1:
        fail(f"{path}: no single summary information property set")
    stream = data.index(FMTID) - 28
    if data[stream:stream + 2] != b"\xfe\xff":
        fail(f"{path}: the summary information has no property set header")
    (section,) = struct.unpack_from("<I", data, stream + 44)
    section += stream
    _, count = struct.unpack_from("<II", data, section)
    places = {}
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
        places[pid] = section + offset

    # FILETIME: 100 ns steps since 1601-01-01 UTC.
    filetime = struct.pack("<Q", (epoch + 11644473600) * 10_000_000)
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        at = places.get(pid)
        if at is None or struct.unpack_from("<I", data, at)[0] != VT_FILETIME:
            fail(f"{path}: property {pid} is not a time")
        data[at + 4:at + 12] = filetime

    at = places.get(PID_REVNUMBER)
    if at is None or struct.unpack_from("<I", data, at)[0] != VT_LPSTR:
        fail(f"{path}: no package code")
    (length,) = struct.unpack_from("<I", data, at + 4)
    text = at + 8
    if not GUID_TEXT.fullmatch(bytes(data[text:text + 38])) or length < 38:
        fail(f"{path}: the package code is not a GUID in braces")
    data[text:text + 38] = b"{" + b"0" * 36 + b"}"
    digest = hashlib.sha256(data).hexdigest()
    code = str(uuid.uuid5(NAMESPACE, digest)).upper()
    data[text:text + 38] = ("{" + code + "}").encode("ascii")

    open(path, "wb").write(data)
    print(f"msi-fixed-summary: package code {{{code}}}, time {epoch}")


if __name__ == "__main__":
    main()
