#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's two commands as a new user meets them, in a fresh Debian 12 root: debootstrap's
# minbase from the configured mirror plus make and git (cached as a tarball, so later runs skip
# debootstrap), this commit (git archive HEAD) in /root/qandor, make run without a display (it
# must say so and fail), then make test. The root is unmounted and removed at the end, also on a
# failure or Ctrl-C. Each step prints its time.
#
# The one thing added beyond make and git is ccache: it changes no package the README's commands
# find missing (it needs the compiler they install), and with its cache and the downloaded
# packages kept in ~/.cache/qandor a repeated run does not compile or download everything again.
#
# Usage (as root): test-fresh.sh [--run-only]   (--run-only: make run, not make test)
set -euo pipefail
cd "$(dirname "$0")/.."

run_only=false
[[ ${1:-} == --run-only ]] && run_only=true
[[ $(id -u) -eq 0 ]] || {
    echo "test-fresh: needs root (debootstrap, mount, chroot)" >&2
    exit 1
}

suite=bookworm
# The mirrors apt is configured with, whatever form the sources take.
mirror_of() {
    apt-cache policy | awk -v want="$1/main" '$3 == want { print $2; exit }'
}
mirror=$(mirror_of "$suite")
security=$(mirror_of "$suite-security")
mirror=${mirror:-http://deb.debian.org/debian}

cache=${XDG_CACHE_HOME:-$HOME/.cache}/qandor
tarball=$cache/fresh-$suite-minbase.tar.gz
mkdir -p "$cache/fresh-apt/partial" "$cache/fresh-ccache"

root=$(mktemp -d /var/tmp/qandor-fresh.XXXXXX)
mounts=()
log=$(mktemp -d)

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    # Anything still running inside (an Xvfb of a test that was cut short) would hold the mounts.
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [[ $(readlink "$link" 2>/dev/null) == "$root" ]] && kill -KILL "$pid" 2>/dev/null
    done
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    if findmnt -rn -o TARGET | grep -q "^$root"; then
        echo "test-fresh: something is still mounted below $root; left in place" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    rm -rf "$log"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

started=$SECONDS
# step NAME COMMAND...: runs it and prints how long it took.
step() {
    local name=$1 begin=$SECONDS
    shift
    echo "== test-fresh: $name"
    "$@"
    echo "== test-fresh: $name: $((SECONDS - begin)) s"
}

mount_in() { # mount_in TARGET MOUNT-ARGUMENTS...
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}

inside() { # runs a command in the root as a person logged in as root would, with no display
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

make_root() {
    if [[ -f $tarball ]]; then
        echo "from $tarball"
        tar -xzpf "$tarball" -C "$root"
        return
    fi
    echo "debootstrap --variant=minbase $suite from $mirror"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$log/debootstrap" 2>&1 || {
        tail -n 30 "$log/debootstrap"
        return 1
    }
    {
        echo "deb $mirror $suite main"
        echo "deb $mirror $suite-updates main"
        [[ -z $security ]] || echo "deb $security $suite-security main"
    } >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    inside apt-get update -q
    inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -q make git ccache
    inside apt-get clean
    tar -czpf "$tarball.part" -C "$root" . && mv "$tarball.part" "$tarball"
}

mount_all() {
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # The root is thrown away at the end: dpkg need not sync every file it unpacks, which on a
    # busy disk slows the installs down.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/qandor-fresh"
    mount_in /proc -t proc proc
    mount_in /sys -t sysfs sysfs
    mount_in /dev --bind /dev
    mount_in /dev/pts --bind /dev/pts
    mount_in /dev/shm -t tmpfs -o mode=1777 tmpfs
    # Kept between runs: the packages the README's commands download, and the compiler's cache.
    mount_in /var/cache/apt/archives --bind "$cache/fresh-apt"
    mount_in /root/.cache/ccache --bind "$cache/fresh-ccache"
}

copy_project() {
    echo "commit $(git rev-parse --short HEAD) into /root/qandor"
    mkdir -p "$root/root/qandor"
    git archive HEAD | tar -x -C "$root/root/qandor"
}

make_run() {
    local status=0
    inside sh -c 'cd /root/qandor && make run' 2> >(tee "$log/run.err" >&2) | tee "$log/run.out" ||
        status=$?
    # Process substitution: wait for tee to finish writing before reading its file.
    wait
    local last
    last=$(tail -n 1 "$log/run.out")
    if [[ $status -eq 0 ]]; then
        echo "test-fresh: make run exited 0 without a display" >&2
        return 1
    fi
    if [[ $last != "There is no display to open the window on;"* ]]; then
        echo "test-fresh: make run failed ($status) before it opened the window; the first errors:" >&2
        # A package missing from the run list shows as CMake's "Could not find ..." or a
        # compiler's "fatal error: ...: No such file or directory".
        grep -h -m 3 -A 2 -E "^CMake Error|error:|^E: " \
            "$log/run.out" "$log/run.err" >&2 || echo "$last" >&2
        return 1
    fi
    if inside dpkg-query -W -f='${Status}\n' libgtest-dev 2>/dev/null | grep -q "install ok"; then
        echo "test-fresh: make run installed GoogleTest, which only the tests need" >&2
        return 1
    fi
    echo "test-fresh: make run built the window and said there is no display (status $status)"
}

make_test() {
    inside sh -c 'cd /root/qandor && make test'
}

step "a fresh $suite root with make and git" make_root
# mktemp made it (and so the tarball's "./") private; a real / lets every user through.
chmod 0755 "$root"
[[ $(stat -c %a "$root/root") == 700 ]] || echo "test-fresh: note: /root is not mode 0700"
step "mounts" mount_all
step "git archive HEAD" copy_project
step "make run, no display" make_run
if $run_only; then
    echo "== test-fresh: make test left out (--run-only)"
else
    step "make test" make_test
fi
echo "== test-fresh: passed in $((SECONDS - started)) s"
