#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a release from a clean clone of the current commit: the source tarball (git archive), the
# Debian package, the Windows zip and the MSI, into OUT (default release/), with SHA256SUMS beside
# them. Everything is built with SOURCE_DATE_EPOCH set to the last commit's time, in the C locale
# and UTC, under umask 022, so that anyone who builds the same commit on Debian 12 gets the same
# bytes (scripts/release-check.sh shows it).
# Usage: release.sh [--clone DIR] [--out DIR] [--no-msi]
#   --clone DIR   where to clone the commit (default build-release/qandor; made afresh)
#   --out DIR     where the release goes (default release/)
#   --no-msi      leave the MSI out (release-check --quick: a third of the work less)
#   --commit C    build commit C instead of HEAD
# Needs the Qt for mingw in the cache (scripts/build-qt-windows.sh) and root or sudo for the
# packages the builds install; a commit, not the working tree, is what gets built.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
clone=$repo/build-release/qandor
out=$repo/release
targets=(package windows-zip windows-msi)
commit=HEAD
while (($#)); do
    case $1 in
    --clone) clone=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-msi) targets=(package windows-zip); shift ;;
    --commit) commit=$2; shift 2 ;;
    *) echo "usage: $0 [--clone DIR] [--out DIR] [--no-msi] [--commit C]" >&2; exit 2 ;;
    esac
done
say() { echo "== release: $*"; }

if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no) ]]; then
    say "note: the working tree has changes that are not committed; only HEAD is built"
fi
commit=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct "$commit")
export TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8
umask 022
# ccache, where there is one, must hand the compiler the very command line a build without it
# would: with a base folder it turns absolute paths into relative ones, which -ffile-prefix-map no
# longer maps, and the debug line tables (hence the build IDs that stay after stripping) then
# differ from a build without ccache. So no base folder here: a release's bytes never depend on
# whether the builder has ccache.
export CCACHE_BASEDIR=

rm -rf "$clone"
mkdir -p "$(dirname "$clone")"
git clone --quiet --no-local "$repo" "$clone"
git -C "$clone" checkout --quiet --detach "$commit"
cd "$clone"
version=$(sed -n 's/^project(Qandor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { say "no version in CMakeLists.txt's project()"; exit 1; }
say "Qandor $version, commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, in $clone"

# The Qt for mingw must be in the cache already: a release never builds it on the way.
scripts/build-qt-windows.sh --status | grep -q '^current:' || {
    say "no current Qt for mingw in the cache: run scripts/build-qt-windows.sh first"
    exit 1
}

make "${targets[@]}"

rm -rf "$out"
mkdir -p "$out"
git archive --format=tar --prefix="qandor-$version/" "$commit" | gzip -9n >"$out/qandor-$version.tar.gz"

# CPack stamps the build's time on the .deb's members; dpkg-deb builds it again from the same
# files, clamping every time to SOURCE_DATE_EPOCH, in sorted order, owned by root.
debs=(build-package/qandor_"$version"_*.deb)
[[ -f ${debs[0]} ]] || { say "make package made no .deb"; exit 1; }
rm -rf build-release-deb
dpkg-deb -R "${debs[0]}" build-release-deb
dpkg-deb --root-owner-group -Zxz --build build-release-deb "$out/$(basename "${debs[0]}")" >/dev/null
rm -rf build-release-deb

cp build-windows-ui/Qandor-"$version"-windows-x64.zip "$out/"
if [[ -f build-windows-msi/Qandor-$version-windows-x64.msi ]]; then
    cp build-windows-msi/Qandor-"$version"-windows-x64.msi "$out/"
fi
(cd "$out" && sha256sum -- * >SHA256SUMS)
say "in $out:"
(cd "$out" && ls -l && cat SHA256SUMS)
