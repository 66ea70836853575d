#!/usr/bin/env bash
# Where a password lives while qandor-cli works: takes a core dump of qandor-cli (gcore, as root:
# the program itself allows no core dump) while it encrypts and while it decrypts with a
# 7-character password, and counts the password's bytes in it. Expected: its UTF-16 units once
# (the password's own block) and never a moved-from remainder ("unter2"); its UTF-8 bytes nowhere
# (the cipher's tables hold the low bytes of all units but the last: "hunter", never "hunter2").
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

# Counts the non-overlapping places where the bytes given in hex occur in a file.
count() {
    python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
print(data.count(bytes.fromhex(sys.argv[2])))
PY
}

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n'; }

status=0
run() {
    local command=$1 source=$2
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
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    local dump
    dump=$(ls "$work"/core.*)
    local full16 rest16 full8
    full16=$(count "$dump" "$(utf16 hunter2)")
    rest16=$(count "$dump" "$(utf16 unter2)")
    full8=$(count "$dump" "$(hex hunter2)")
    echo "$command: UTF-16 \"hunter2\" $full16 (expected 1), UTF-16 \"unter2\" outside it" \
        "$((rest16 - full16)) (expected 0), UTF-8 \"hunter2\" $full8 (expected 0)"
    if ((full16 != 1 || rest16 != full16 || full8 != 0)); then
        status=1
    fi
    rm -f "$dump"
}
run encrypt plain
# A ciphertext to decrypt: the same zeros, taken as ciphertext (any bytes decrypt).
mv plain cipher
run decrypt cipher
exit $status
