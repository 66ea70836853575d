#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a task needs, when any is missing: as root directly, else through
# sudo; without either it prints the apt-get line to run and stops. Before apt runs it says in one
# line what it installs and why, so a first `make run` does not surprise anyone.
# Usage: install-deps.sh run|test|bench|fuzz|windows|package|fresh
set -euo pipefail

# qt6-l10n-tools: lrelease compiles the window's translations at build time (lupdate updates them);
# qt6-tools-dev: Qt's CMake commands that run them (qt_add_lupdate, qt_add_lrelease).
# qt6-translations-l10n: Qt's own translations, which the window's tests check and the Windows
# folder carries. The test set's FUSE and mkfs packages mount the file systems users write to
# (exFAT, FAT, NTFS, ext2, the case-insensitive stand-in) from images for
# tests/core/filesystems_test.cpp; dbus-daemon, at-spi2-core and pyatspi let the GUI tests read
# the window as a screen reader does. gdb: gcore for scripts/secrets-in-core.sh.
build=(cmake ninja-build g++ make qt6-base-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev libgl-dev libcli11-dev)
declare -A extra=(
    [run]="fonts-dejavu-core fonts-dejavu-extra"
    [test]="libgtest-dev xvfb xauth xdotool dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 libx11-dev clang clang-tidy libclang-rt-14-dev fonts-dejavu-core fonts-dejavu-extra desktop-file-utils qt6-translations-l10n fuse3 python3-fusepy exfatprogs exfat-fuse dosfstools fusefat ntfs-3g e2fsprogs gdb"
    [bench]="openssl libbenchmark-dev time libgtest-dev"
    [fuzz]="clang libclang-rt-14-dev libgtest-dev"
    [windows]="g++-mingw-w64-x86-64-posix wine wine64 googletest librsvg2-bin icoutils wixl msitools zip xvfb xauth xdotool xclip imagemagick qt6-translations-l10n"
    [package]="dpkg-dev file librsvg2-bin pandoc lintian desktop-file-utils appstream xvfb xauth xdotool dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0"
    [fresh]=""
)
declare -A why=(
    [run]="the build tools and Qt 6 to build and open the window"
    [test]="the build tools, Qt 6, GoogleTest, Xvfb and clang to build and run the tests"
    [bench]="the build tools, Qt 6, OpenSSL and GNU time to run the benchmarks"
    [fuzz]="the build tools, Qt 6 and clang's libFuzzer to run the fuzz targets"
    [windows]="mingw-w64 and wine to build for Windows and run the tests there"
    [package]="the build tools, Qt 6 and Debian's packaging tools to build and check the package"
    [fresh]="debootstrap to make a fresh Debian 12 root"
)
# make test-fresh needs nothing of the build, only the tool that makes the root.
declare -A base=([fresh]="debootstrap")

task=${1:-test}
[[ -v "extra[$task]" ]] || {
    echo "usage: $0 run|test|bench|fuzz|windows|package|fresh" >&2
    exit 2
}
read -r -a wanted <<<"${base[$task]-${build[*]}} ${extra[$task]}"

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# Waits for another apt (a second task installing at the same time) rather than failing at once.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "Installing ${why[$task]} needs root (or sudo), which this user lacks; as root, run:" >&2
    echo "apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing ${why[$task]} (needs root): ${missing[*]}"
"${sudo[@]}" "${apt[@]}" update -q
"${sudo[@]}" "${apt[@]}" install -y -q "${missing[@]}"
