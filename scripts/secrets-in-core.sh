#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Where a password lives while qandor-cli works: takes a core dump of qandor-cli (gcore, as root:
# the program itself allows no core dump) while it encrypts and while it decrypts with a
# 7-character password, and looks for the password's bytes in it. Expected: its UTF-16 units
# once, inside a block of locked pages (the one owner's; /proc/PID/smaps read at the dump tells
# which pages are locked), and never a moved-from remainder ("unter2") anywhere else; its UTF-8
# bytes nowhere (the cipher's tables hold the low bytes of all units but the last: "hunter",
# never "hunter2").
# Usage: secrets-in-core.sh [BUILD_DIR]  (qandor-cli and qandor-keygen from it; build/ by default).
# Exit status 0 when every count is as expected, 1 when not, 77 when it cannot run here.
set -euo pipefail
build=$(realpath "${1:-build}")
cli=$build/qandor-cli
keygen=$build/qandor-keygen
if [[ $(id -u) != 0 ]]; then
    echo "secrets-in-core: gcore must run as root (qandor-cli refuses to be dumped otherwise)" >&2
    exit 77
fi
if ! command -v gcore >/dev/null; then
    echo "secrets-in-core: gcore is missing (Debian package gdb)" >&2
    exit 77
fi
work=$(mktemp -d /dev/shm/qandor-core-XXXXXX)
pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
"$keygen" key.k >/dev/null
printf 'hunter2\n' >password
# Large enough that the dump is taken while the cipher is at work, not after.
head -c 1536M /dev/zero >plain

# Prints, for the bytes given in hex, how many places in the core hold them, and how many of
# those lie in locked pages (address ranges from the smaps file given), as "all locked".
count() {
    python3 - "$1" "$2" "$3" <<'PY'
import re, struct, sys
data = open(sys.argv[1], "rb").read()
needle = bytes.fromhex(sys.argv[2])
locked = []
start = None
for line in open(sys.argv[3]):
    m = re.match(r"([0-9a-f]+)-([0-9a-f]+) ", line)
    if m:
        start, end = int(m.group(1), 16), int(m.group(2), 16)
    elif line.startswith("Locked:") and int(line.split()[1]) > 0:
        locked.append((start, end))
# The core's loadable segments: where each stretch of the file was in the process.
phoff, = struct.unpack_from("<Q", data, 0x20)
phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
segments = []
for i in range(phnum):
    kind, _, offset, vaddr, _, filesz = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
    if kind == 1:
        segments.append((offset, vaddr, filesz))
hits = inLocked = 0
at = data.find(needle)
while at >= 0:
    hits += 1
    for offset, vaddr, filesz in segments:
        if offset <= at < offset + filesz:
            address = vaddr + at - offset
            inLocked += any(a <= address < b for a, b in locked)
    at = data.find(needle, at + len(needle))
print(hits, inLocked)
PY
}

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n'; }

status=0
run() {
    local command=$1 source=$2 rowAt=$3
    "$cli" "$command" --key key.k --password-file password --quiet --force "$source" &
    pid=$!
    # The dump is taken once the cipher has read 64 MiB (/proc/PID/io counts what it read).
    local read=0
    for _ in $(seq 1 6000); do
        read=$(awk '/^rchar/ { print $2 }' "/proc/$pid/io" 2>/dev/null || echo 0)
        ((read > 67108864)) && break
        sleep 0.01
    done
    gcore -o "$work/core" "$pid" >/dev/null 2>&1
    # Its locked pages, read before it goes (the owner keeps them for the whole run).
    cp "/proc/$pid/smaps" "$work/smaps"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    local dump
    dump=$(ls "$work"/core.*)
    local full16 locked16 rest16 full8 rows lockedRows _
    read -r full16 locked16 < <(count "$dump" "$(utf16 hunter2)" "$work/smaps")
    read -r rest16 _ < <(count "$dump" "$(utf16 unter2)" "$work/smaps")
    read -r full8 _ < <(count "$dump" "$(hex hunter2)" "$work/smaps")
    # The keyring's first row as the key file holds it: once in the owner's locked pages; the
    # cipher's own tables may hold it too, never an unlocked copy of the whole keyring.
    read -r rows lockedRows < <(count "$dump" "$(tail -c +$((rowAt + 1)) key.k | head -c 256 |
        od -An -tx1 | tr -d ' \n')" "$work/smaps")
    echo "$command: UTF-16 \"hunter2\" $full16 (expected 1), in locked pages $locked16" \
        "(expected 1); UTF-16 \"unter2\" outside it $((rest16 - full16)) (expected 0);" \
        "UTF-8 \"hunter2\" $full8 (expected 0); keyring row 0 $rows, in locked pages" \
        "$lockedRows (expected 1)"
    if ((full16 != 1 || locked16 != 1 || rest16 != full16 || full8 != 0 || lockedRows != 1)); then
        status=1
    fi
    rm -f "$dump"
}
run encrypt plain 0
# A ciphertext to decrypt: the same zeros, taken as ciphertext (any bytes decrypt).
mv plain cipher
run decrypt cipher 65536
exit $status
