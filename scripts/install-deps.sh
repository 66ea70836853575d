#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any is missing: as root directly, else through
# sudo; without either it prints the apt-get line to run.
# Usage: install-deps.sh run|test|bench|fuzz|windows|package
set -euo pipefail

build=(cmake ninja-build g++ make qt6-base-dev qt6-svg-dev libgl-dev libcli11-dev)
declare -A extra=(
    [run]="fonts-dejavu-core fonts-dejavu-extra"
    [test]="libgtest-dev xvfb xauth xdotool libx11-dev clang clang-tidy libclang-rt-14-dev fonts-dejavu-core fonts-dejavu-extra desktop-file-utils"
    [bench]="hyperfine openssl libbenchmark-dev time libgtest-dev"
    [fuzz]="clang libclang-rt-14-dev libgtest-dev"
    [windows]="g++-mingw-w64-x86-64-posix wine wine64 googletest librsvg2-bin icoutils wixl xvfb xauth xdotool xclip imagemagick"
    [package]="dpkg-dev file librsvg2-bin pandoc lintian desktop-file-utils appstream xvfb xauth xdotool"
)
task=${1:-test}
[[ -v "extra[$task]" ]] || { echo "usage: $0 run|test|bench|fuzz|windows|package" >&2; exit 2; }
read -r -a wanted <<<"${build[*]} ${extra[$task]}"

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
if [[ $(id -u) -eq 0 ]]; then
    "${apt[@]}" update -q
    "${apt[@]}" install -y -q "${missing[@]}"
elif command -v sudo >/dev/null; then
    sudo "${apt[@]}" update -q
    sudo "${apt[@]}" install -y -q "${missing[@]}"
else
    echo "Please run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
