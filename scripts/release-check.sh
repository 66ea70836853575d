#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release twice, from two clones of the current commit in two different folders (of
# different depths), one after the other, and compares the two byte for byte: each file with its
# size and SHA-256 in both builds, then the verdict. The second build runs without ccache, so its
# programs are compiled again rather than taken from the first build's cache. Where an MSI
# differs, its tables and summary information are compared to say where.
# Usage: release-check.sh [--quick|--ccache]   (QANDOR_RELEASE_CHECK_DIR: where the two clones and
# releases go, build-release-check/ by default)
#   --quick   the cheaper form: the tarball, the .deb and the zip, without the MSI (whose build
#             is a third of the work)
#   --ccache  everything, but the second build through ccache too (which finds little there:
#             release builds give ccache no base folder, so the clone's folder is part of what
#             it looks up)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=${QANDOR_RELEASE_CHECK_DIR:-$repo/build-release-check}
say() { echo "== release-check: $*"; }
release_args=()
second_env=(CCACHE_DISABLE=1)
case ${1:-} in
--quick) release_args=(--no-msi) ;;
--ccache) second_env=() ;;
"") ;;
*) echo "usage: $0 [--quick|--ccache]" >&2; exit 2 ;;
esac

# One commit for both builds, whatever is committed while they run.
commit=$(git -C "$repo" rev-parse HEAD)
release_args+=(--commit "$commit")
rm -rf "$work"
mkdir -p "$work"
first=$work/one
second=$work/two/a/longer/path
started=$SECONDS
say "first build, in $first/qandor"
"$repo/scripts/release.sh" --clone "$first/qandor" --out "$first/release" "${release_args[@]}"
say "second build, in $second/qandor-again${second_env:+, without ccache}"
env "${second_env[@]}" "$repo/scripts/release.sh" --clone "$second/qandor-again" \
    --out "$second/release" "${release_args[@]}"
say "both built in $(((SECONDS - started) / 60)) min"

status=0
printf '%-40s %10s  %-64s  %s\n' FILE SIZE SHA-256 VERDICT
mapfile -t names < <(for file in "$first"/release/* "$second"/release/*; do basename "$file"; done | sort -u)
for name in "${names[@]}"; do
    a=$first/release/$name
    b=$second/release/$name
    for side in "$a" "$b"; do
        if [[ -f $side ]]; then
            printf '%-40s %10s  %s  ' "$name" "$(stat -c %s "$side")" "$(sha256sum <"$side" | cut -d' ' -f1)"
        else
            printf '%-40s %10s  %-64s  ' "$name" - "(missing)"
        fi
        if [[ $side == "$a" ]]; then
            echo "(first)"
        elif [[ -f $a && -f $b ]] && cmp -s "$a" "$b"; then
            echo same
        else
            echo DIFFERENT
            status=1
        fi
    done
done

# No build's folder and no host name in anything shipped (compared as bytes, so a path in a
# program or a packed text is found alike).
host=$(hostname 2>/dev/null || cat /proc/sys/kernel/hostname)
for build in "$first" "$second"; do
    unpacked=$build/unpacked
    rm -rf "$unpacked"
    mkdir -p "$unpacked"/deb "$unpacked"/zip "$unpacked"/msi
    dpkg-deb -x "$build"/release/*.deb "$unpacked"/deb
    unzip -q "$build"/release/*.zip -d "$unpacked"/zip
    if compgen -G "$build/release/*.msi" >/dev/null && command -v msiextract >/dev/null; then
        # msiextract puts the MSI's icons into the current folder whatever -C says.
        (cd "$unpacked"/msi && msiextract -C . "$build"/release/*.msi >/dev/null)
    fi
    clone=$(dirname "$(find "$build" -maxdepth 3 -name .git -print -quit)")
    patterns=("$clone" "$work")
    ((${#host} >= 6)) && patterns+=("$host")
    for pattern in "${patterns[@]}"; do
        found=$(grep -rlaF -- "$pattern" "$unpacked" "$build"/release/*.tar.gz || true)
        if [[ -n $found ]]; then
            say "\"$pattern\" is in: $found"
            status=1
        fi
    done
    rm -rf "$unpacked"
done
((status != 0)) || say "no build folder and no host name in the packages"

if ((status != 0)); then
    say "the two releases differ"
    for a in "$first"/release/*.msi; do
        b=$second/release/$(basename "$a")
        [[ -f $b ]] && ! cmp -s "$a" "$b" || continue
        say "$(basename "$a"): $(cmp -l "$a" "$b" | wc -l) bytes differ"
        if command -v msiinfo >/dev/null; then
            diff <(msiinfo suminfo "$a") <(msiinfo suminfo "$b") || true
            for table in $(msiinfo tables "$a"); do
                diff -q <(msiinfo export "$a" "$table") <(msiinfo export "$b" "$table") >/dev/null ||
                    say "table $table differs"
            done
        fi
    done
    for a in "$first"/release/*.zip; do
        b=$second/release/$(basename "$a")
        [[ -f $b ]] && ! cmp -s "$a" "$b" || continue
        say "$(basename "$a"):"
        diff <(unzip -lv "$a") <(unzip -lv "$b") || true
    done
    exit 1
fi
say "the two releases are identical, byte for byte"
