#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Counts the copies of a command's secrets in a core dump of qandor-cli taken while it runs: the
# password's bytes (UTF-8, UTF-16 and the bytes that mix, which the cipher's stream repeats), the
# keyring's first row and the first row of the cipher's transposed table. Every copy must sit in
# the secrets' arena, which is marked to stay out of core dumps: the core must hold none, and no
# mapping so marked may appear in it. The arena's own copies are counted from the live process
# beside, to show the search finds what is there.
#
# Usage: scripts/secrets-in-core.sh [BUILD_DIR]   (default: build; needs BUILD_DIR/qandor-cli)
# Needs gdb's gcore and root (qandor-cli makes itself non-dumpable, so only a tracer with
# CAP_SYS_PTRACE may look). Exit 0 when every count is zero, 1 when any is not, 77 when it
# cannot look. A manual check, not part of make test: ptrace is often refused in containers and
# CI runners, and each run writes a core of some tens of MiB.
set -euo pipefail

build=${1:-build}
cli=$build/qandor-cli
[[ -x $cli ]] || {
    echo "secrets-in-core: $cli not found; build it first (cmake --build $build --target qandor-cli)" >&2
    exit 77
}
command -v gcore >/dev/null || {
    echo "secrets-in-core: gcore not found (Debian package gdb: scripts/install-deps.sh test)" >&2
    exit 77
}
[[ $(id -u) -eq 0 ]] || {
    echo "secrets-in-core: needs root, as qandor-cli is not dumpable and only root may trace it" >&2
    exit 77
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

exec python3 - "$cli" "$work" <<'PYTHON'
import os, pty, random, signal, string, struct, subprocess, sys, time

cli, work = sys.argv[1], sys.argv[2]
rng = random.SystemRandom()

# A key file as qandor-keygen makes them: 256 random permutations, then their inverses.
encrypt_rows = []
for _ in range(256):
    row = list(range(256))
    rng.shuffle(row)
    encrypt_rows.append(row)
decrypt_rows = []
for row in encrypt_rows:
    inverse = [0] * 256
    for i, v in enumerate(row):
        inverse[v] = i
    decrypt_rows.append(inverse)
key = os.path.join(work, "secret.key")
with open(key, "wb") as f:
    f.write(bytes(b for row in encrypt_rows for b in row))
    f.write(bytes(b for row in decrypt_rows for b in row))

# Seven characters, as the measurement in the issue: random, so a match is a copy, not chance.
password = "".join(rng.choice(string.ascii_letters + string.digits) for _ in range(7))
pwfile = os.path.join(work, "password.txt")
with open(pwfile, "w") as f:
    f.write(password)

# A sparse source far larger than the time the look takes; the run is killed once looked at.
source = os.path.join(work, "big")
with open(source, "wb") as f:
    f.truncate(3 << 30)

def items(direction):
    utf8 = password.encode()
    e0 = bytes(encrypt_rows[0])
    d0 = bytes(decrypt_rows[0])
    transposed0 = bytes(encrypt_rows[c][0] for c in range(256))
    found = [
        ("password, UTF-8", utf8),
        ("password, UTF-16", password.encode("utf-16-le")),
        # k(p) is the password's units but the last, after a zero: the stream repeats these.
        ("password's mixing bytes", utf8[:-1]),
    ]
    if direction == "encrypt":
        found += [("keyring's first row", e0), ("transposed table's first row", transposed0)]
    else:
        found += [("keyring's first row", d0)]
    return found

def wait_running(pid, proc):
    # Past the key and well into the file: the tables are made and the workers run.
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        if proc() is not None:
            sys.exit("secrets-in-core: qandor-cli ended before it could be looked at")
        try:
            with open(f"/proc/{pid}/io") as f:
                io = dict(line.split(": ") for line in f.read().splitlines())
            if int(io["wchar"]) > (32 << 20):
                return
        except (OSError, KeyError, ValueError):
            pass
        time.sleep(0.05)
    sys.exit("secrets-in-core: qandor-cli wrote nothing for five minutes")

def not_dumped(pid):
    # The mappings marked MADV_DONTDUMP ("dd"), and the bytes of those that can be read.
    ranges, blob = [], bytearray()
    with open(f"/proc/{pid}/smaps") as f:
        lines = f.read().splitlines()
    current = None
    for line in lines:
        head = line.split()
        if "-" in head[0] and len(head) >= 5 and ":" not in head[0]:
            lo, hi = (int(x, 16) for x in head[0].split("-"))
            current = (lo, hi, head[1])
        elif head[0] == "VmFlags:" and current and "dd" in head[1:]:
            ranges.append(current)
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for lo, hi, perms in ranges:
            if perms.startswith("r"):
                # The kernel's own pages ([vvar]) are marked too, and cannot be read this way.
                try:
                    mem.seek(lo)
                    blob += mem.read(hi - lo)
                except OSError:
                    pass
    return ranges, bytes(blob)

def dumped_ranges(core):
    # The address ranges whose bytes the core holds (ELF64 PT_LOAD with file bytes).
    with open(core, "rb") as f:
        data = f.read()
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    loads = []
    for i in range(phnum):
        ptype, _, _, vaddr, _, filesz = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
        if ptype == 1 and filesz > 0:
            loads.append((vaddr, vaddr + filesz))
    return data, loads

def look(name, argv, typed=None):
    out = os.path.join(work, f"out-{name}")
    if typed is None:
        proc = subprocess.Popen(argv + ["--output", out], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid, poll = proc.pid, proc.poll
    else:
        # The prompt reads from a terminal: a pseudo-terminal stands in, and types each line.
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(argv[0], argv + ["--output", out, "--quiet"])
        for line in typed:
            seen = b""
            while b":" not in seen:
                seen += os.read(fd, 1024)
            os.write(fd, line.encode() + b"\n")
        def poll():
            done, status = os.waitpid(pid, os.WNOHANG)
            return status if done else None
    try:
        wait_running(pid, poll)
        base = os.path.join(work, f"core-{name}")
        subprocess.run(["gcore", "-o", base, str(pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ranges, arena = not_dumped(pid)
    finally:
        os.kill(pid, signal.SIGKILL)
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
    core, loads = dumped_ranges(f"{base}.{pid}")
    os.remove(f"{base}.{pid}")
    return core, loads, ranges, arena

runs = [
    ("encrypt, password file", "encrypt", [cli, "encrypt", "--key", key, "--password-file", pwfile,
                                           "--quiet", source], None),
    ("decrypt, password file", "decrypt", [cli, "decrypt", "--key", key, "--password-file", pwfile,
                                           "--quiet", source], None),
    ("encrypt, typed password", "encrypt", [cli, "encrypt", "--key", key, "--ask-password", source],
     [password, password]),
]
failed = False
for index, (title, direction, argv, typed) in enumerate(runs):
    core, loads, ranges, arena = look(str(index), argv, typed)
    print(f"{title}: core of {len(core) >> 20} MiB; {len(ranges)} mappings marked not to dump, "
          f"{len(arena) >> 10} KiB readable in them")
    # The core must be of the heap at all: the key file's name is there in the clear.
    if key.encode() not in core:
        sys.exit("secrets-in-core: the core lacks the key file's name; gcore missed the heap")
    print(f"  {'':32}{'in the core':>12}{'in the arena':>14}")
    for what, pattern in items(direction):
        in_core = core.count(pattern)
        failed |= in_core != 0
        print(f"  {what:32}{in_core:>12}{arena.count(pattern):>14}")
    leaked = [(lo, hi) for lo, hi, _ in ranges
              if any(a < hi and lo < b for a, b in loads)]
    failed |= bool(leaked)
    print(f"  {'not-to-dump mappings in the core':32}{len(leaked):>12}")
print("FAIL: secrets outside the arena" if failed else "PASS: every secret is in the arena, "
      "and the arena is not in the core")
sys.exit(1 if failed else 0)
PYTHON
