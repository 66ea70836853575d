#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Qt 6 Core, Gui, Widgets and Svg for 64-bit Windows (mingw-w64) once, from Debian's
# own source packages, with the Linux Qt as host tools, into a cache outside the repository.
# Where apt does not serve Debian's qt6-svg source, Qt Svg comes from Qt's own release tarball
# (qtsvg-everywhere-src-<version>.tar.xz) named by QANDOR_QTSVG_SOURCE, checked against its SHA-256.
#
# Usage: build-qt-windows.sh            build unless the cache is current; print the prefix
#        build-qt-windows.sh --background   start the build detached (nohup, setsid, nice -n 19),
#                                           logging to $QANDOR_CACHE/qt-build.log; returns at once
#        build-qt-windows.sh --prefix   print the prefix the build installs into and exit
#        build-qt-windows.sh --status   say whether the cache is current, building or missing
#
# The prefix is $QANDOR_CACHE/qt6-mingw/<Qt version> (QANDOR_CACHE defaults to ~/.cache/qandor).
# A stamp file in it records the Debian source versions, this script's options and which Qt Svg
# source was built; a later run with the same stamp returns at once, whichever source that was. A lock lets a second run wait for a build already under way
# instead of starting another. Runs unattended (no terminal needed); apt steps need root or sudo.
set -euo pipefail
shopt -s inherit_errexit

repo=${QANDOR_REPO:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cache=${QANDOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qandor}
log=$cache/qt-build.log
jobs=${QANDOR_QT_JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain=$repo/cmake/toolchains/mingw-w64-x86_64.cmake

say() { printf '[%s] %s\n' "$(date '+%F %T')" "$*" >&2; }

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo "$@"
    else
        say "needs root for: $*"
        exit 1
    fi
}

apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0 "$@"; }

# The host Qt decides the version: its tools (moc, rcc, uic) generate code for the target build,
# so both must come from the same release.
host_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }

ensure_packages() {
    local wanted=(cmake ninja-build dpkg-dev perl python3 g++-mingw-w64-x86-64-posix
        qt6-base-dev qt6-base-dev-tools qt6-svg-dev) missing=() package status
    for package in "${wanted[@]}"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [[ $status == "install ok installed" ]] || missing+=("$package")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    say "installing: ${missing[*]}"
    apt_get update
    apt_get install -y "${missing[@]}"
}

# Writes deb-src twins of the configured Debian archives when apt knows no source for $1, so
# `apt-get source` works on a machine set up with binary archives only.
ensure_deb_src() {
    local package=$1 version=$2
    if apt-cache showsrc "$package" 2>/dev/null | grep -qx "Version: $version"; then
        return 0
    fi
    local twin=/etc/apt/sources.list.d/qandor-deb-src.sources
    say "adding deb-src twins of the Debian archives in $twin"
    local text
    text=$(deb_src_twins)
    [[ -n $text ]] || { say "no Debian archive found in the apt sources"; exit 1; }
    printf '%s\n' "$text" | as_root tee "$twin" >/dev/null
    apt_get update
    apt-cache showsrc "$package" 2>/dev/null | grep -qx "Version: $version" || {
        say "apt offers no source for $package $version"
        exit 1
    }
}

# Prints, in deb822 form, one deb-src stanza for each enabled Debian "deb" source (both the
# deb822 *.sources files and one-line *.list entries) that has no deb-src already.
deb_src_twins() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -e $file && $file != */qandor-deb-src.sources ]] || continue
        awk -v RS= -v ORS='\n\n' '
            /(^|\n)Types:[^\n]*deb-src/ { next }
            /(^|\n)Enabled:[ \t]*no/ { next }
            /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian/ {
                sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src")
                sub(/^\n/, "")
                print
            }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -e $file ]] || continue
        awk '$1 == "deb" && /debian/ {
                i = 2
                signed = ""
                if ($2 ~ /^\[/) {
                    while ($i !~ /\]$/) { if ($i ~ /signed-by=/) signed = $i; i++ }
                    if ($i ~ /signed-by=/) signed = $i
                    i++
                }
                gsub(/[\[\]]|signed-by=/, "", signed)
                printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
                for (j = i + 2; j <= NF; j++) printf " %s", $j
                printf "\n"
                if (signed != "") printf "Signed-By: %s\n", signed
                printf "\n"
            }' "$file"
    done
}

# Qt without what the program does not use: no D-Bus, SQL, network, OpenGL (the raster engine
# draws the window), printing, tests or examples. Third-party libraries are Qt's bundled copies
# (where Debian's source keeps them) so that the zip carries no extra DLLs from the mingw sysroot.
qtbase_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DQT_BUILD_MANUAL_TESTS=OFF
    -DQT_USE_CCACHE=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_testlib=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_opengl=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_glib=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_sql_sqlite=OFF
)
qtsvg_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
)

# The Qt Svg release tarballs this script accepts when apt serves no qt6-svg source, by version.
declare -A qtsvg_tarball_sha256=(
    [6.4.2]=b7f5c33044bc14926e9d7f3de46591e84ea943bb937592a5258fdfbd7f392cc6
)

qt_version=
base_source_version=
svg_source_version=
prefix=
stamp=

settle_versions() {
    base_source_version=$(host_version qt6-base-dev)
    svg_source_version=$(host_version qt6-svg-dev)
    qt_version=${base_source_version%%[+~-]*}
    qt_version=${qt_version#*:}
    prefix=$cache/qt6-mingw/$qt_version
    stamp=$prefix/qandor-build.stamp
}

# Everything that changes the installed Qt: when any of it changes, the cache is rebuilt.
stamp_text() {
    printf 'qt6-base %s\nqt6-svg %s\n' "$base_source_version" "$svg_source_version"
    printf 'compiler %s\n' "$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo none)"
    printf 'qtbase %s\n' "${qtbase_options[*]}"
    printf 'qtsvg %s\n' "${qtsvg_options[*]}"
}

# The stamp also names the Qt Svg source that was built ("qt6-svg source ..."): a record, not a
# condition, so a cache built from the tarball stays current for runs without QANDOR_QTSVG_SOURCE.
is_current() {
    [[ -f $stamp ]] && [[ $(grep -v '^qt6-svg source ' "$stamp") == "$(stamp_text)" ]]
}

# Downloads and unpacks (with Debian's patches applied) one source package into $sources.
fetch_source() {
    local package=$1 version=$2 sources=$3
    local unpacked
    unpacked=$(find "$sources" -maxdepth 1 -type d -name "${package}-*" -print -quit 2>/dev/null || true)
    if [[ -n $unpacked && -f $unpacked/.qandor-unpacked ]]; then
        printf '%s\n' "$unpacked"
        return 0
    fi
    ensure_deb_src "$package" "$version" >&2
    rm -rf "$sources"
    mkdir -p "$sources"
    say "fetching the $package $version source package"
    if ! (cd "$sources" && apt-get -q source "$package=$version" >&2); then
        say "apt-get source $package=$version failed: the apt sources above did not serve it"
        exit 1
    fi
    unpacked=$(find "$sources" -maxdepth 1 -type d -name "${package}-*" -print -quit)
    [[ -n $unpacked ]] || { say "apt-get source left no folder in $sources"; exit 1; }
    touch "$unpacked/.qandor-unpacked"
    printf '%s\n' "$unpacked"
}

# Qt Svg's source into $work, printing its folder and setting svg_source_record: Debian's source
# package while apt serves it, else the release tarball QANDOR_QTSVG_SOURCE names.
svg_source_record=
fetch_svg_source() {
    local work=$1 status=0 unpacked
    # Errexit would be off inside a condition; set apart like this, a failing step still stops it.
    set +e
    (
        set -e
        fetch_source qt6-svg "$svg_source_version" "$work/src-svg" >"$work/src-svg.found"
    )
    status=$?
    set -e
    if [[ $status -eq 0 ]]; then
        svg_source_record="Debian source package qt6-svg $svg_source_version"
        cat "$work/src-svg.found"
        return 0
    fi
    local tarball=${QANDOR_QTSVG_SOURCE:-}
    local top=qtsvg-everywhere-src-$qt_version
    local expected=${qtsvg_tarball_sha256[$qt_version]:-}
    if [[ -z $tarball ]]; then
        say "no qt6-svg source from apt; set QANDOR_QTSVG_SOURCE to Qt's $top.tar.xz to build from that"
        exit 1
    fi
    [[ -f $tarball ]] || { say "QANDOR_QTSVG_SOURCE names no file: $tarball"; exit 1; }
    [[ -n $expected ]] || { say "no known SHA-256 for a Qt Svg $qt_version tarball"; exit 1; }
    local actual
    actual=$(sha256sum "$tarball" | cut -d' ' -f1)
    if [[ $actual != "$expected" ]]; then
        say "$tarball has SHA-256 $actual, not the $expected of $top.tar.xz"
        exit 1
    fi
    say "taking Qt Svg from $tarball (SHA-256 $actual)"
    unpacked=$work/src-svg-release/$top
    if [[ ! -f $unpacked/.qandor-unpacked ]]; then
        rm -rf "$work/src-svg-release"
        mkdir -p "$work/src-svg-release"
        tar -xJf "$tarball" -C "$work/src-svg-release" "$top/"
        [[ -f $unpacked/CMakeLists.txt ]] || { say "$tarball holds no $top/CMakeLists.txt"; exit 1; }
        touch "$unpacked/.qandor-unpacked"
    fi
    svg_source_record="$top.tar.xz sha256 $actual"
    printf '%s\n' "$unpacked"
}

# Two gaps in the Windows platform plugin as Debian's qt6-base ships it, mended in the plugin only:
# - Debian leaves out Wacom's WinTab headers (their licence forbids changes), which the plugin
#   needs for tablets; it is built without tablet input instead, so a pen acts as a mouse;
# - Qt 6.4 keeps its "dynamicgl" feature on when OpenGL is off, and the plugin then reaches for
#   OpenGL's classes; without OpenGL there is nothing dynamic to choose;
# - with Direct2D off, QtGui leaves out its DirectWrite font database, which the plugin still
#   offers; it keeps the GDI font database, Qt's default on Windows.
# Idempotent, so a rerun over the same sources is harmless.
patch_windows_plugin() {
    local plugin=$1/src/plugins/platforms/windows
    sed -i 's/QT_CONFIG(tabletevent)/0/; s/QT_CONFIG(dynamicgl)/0/; s/QT_CONFIG(directwrite3)/0/' "$plugin"/*.h "$plugin"/*.cpp
    sed -i 's/CONDITION QT_FEATURE_tabletevent/CONDITION FALSE/' "$plugin/CMakeLists.txt"
}

build() {
    ensure_packages
    settle_versions
    if is_current; then
        say "Qt $qt_version for mingw is current in $prefix"
        return 0
    fi
    say "building Qt $qt_version for mingw into $prefix with $jobs jobs"
    local work=$cache/qt6-mingw/work-$qt_version
    local base svg
    # qtbase is the long part: a rerun after a later failure (qtsvg) starts from its own stamp.
    if [[ ! -f $prefix/qandor-qtbase.stamp ]] ||
        [[ $(cat "$prefix/qandor-qtbase.stamp") != "$(stamp_text | grep -v '^qt6-svg \|^qtsvg ')" ]]; then
        base=$(fetch_source qt6-base "$base_source_version" "$work/src-base")
        patch_windows_plugin "$base"
        # The build tree is kept: after an interrupted or failed run ninja goes on where it stopped.
        rm -rf "$prefix"
        # The installed Qt chain-loads the toolchain file it was built with, so it gets its own
        # copy beside the cache rather than a path into whichever checkout ran this script.
        mkdir -p "$prefix"
        cp "$toolchain" "$prefix/mingw-w64-x86_64.cmake"
        say "configuring qtbase"
        # An empty emulator keeps Qt's configure checks from starting wine (and a prefix in HOME).
        cmake -G Ninja -S "$base" -B "$work/build-base" \
            -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
            -DCMAKE_CROSSCOMPILING_EMULATOR= \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            "${qtbase_options[@]}"
        say "building qtbase"
        cmake --build "$work/build-base" --parallel "$jobs"
        cmake --install "$work/build-base"
        stamp_text | grep -v '^qt6-svg \|^qtsvg ' >"$prefix/qandor-qtbase.stamp"
        rm -rf "$work/build-base"
    fi

    mkdir -p "$work"
    # Not in $(...): the record it sets is needed here.
    fetch_svg_source "$work" >"$work/svg-source"
    svg=$(cat "$work/svg-source")
    rm -rf "$work/build-svg"
    say "configuring qtsvg"
    "$prefix/bin/qt-cmake" -G Ninja -S "$svg" -B "$work/build-svg" \
        -DCMAKE_CROSSCOMPILING_EMULATOR= "${qtsvg_options[@]}"
    say "building qtsvg"
    cmake --build "$work/build-svg" --parallel "$jobs"
    cmake --install "$work/build-svg"

    { stamp_text; printf 'qt6-svg source %s\n' "$svg_source_record"; } >"$stamp"
    # The build trees take gigabytes; the unpacked sources stay for a rebuild without network.
    rm -rf "$work/build-svg"
    say "Qt $qt_version for mingw installed in $prefix"
}

locked_build() {
    mkdir -p "$cache/qt6-mingw"
    exec 9>"$cache/qt6-mingw/build.lock"
    if ! flock -n 9; then
        say "another Qt build holds $cache/qt6-mingw/build.lock; waiting for it"
        flock 9
    fi
    build
    printf '%s\n' "$prefix"
}

case ${1:-} in
"")
    locked_build
    ;;
--prefix)
    settle_versions
    printf '%s\n' "$prefix"
    ;;
--status)
    settle_versions
    mkdir -p "$cache/qt6-mingw" # so that a missing cache reads as missing, not as locked
    if is_current; then
        echo "current: $prefix"
    elif ! flock -n "$cache/qt6-mingw/build.lock" true 2>/dev/null; then
        echo "building into $prefix; log: $log"
        # The last step announced and the last [done/total] line of ninja.
        grep -a '^\[[0-9-]* [0-9:]*\] ' "$log" 2>/dev/null | tail -n 1 || true
        grep -a '^\[[0-9]*/[0-9]*\] ' "$log" 2>/dev/null | tail -n 1 | cut -c1-160 || true
    else
        echo "missing: $prefix"
    fi
    ;;
--background)
    mkdir -p "$cache/qt6-mingw"
    # setsid and nohup keep the build alive after the terminal or session that started it ends;
    # nice keeps the machine responsive for other work. The detached build runs a copy of this
    # script, since bash reads a script as it goes and a checkout changing it mid-build would
    # change what runs.
    copy=$cache/qt6-mingw/build-qt-windows.running.sh
    cp "$0" "$copy.new" && mv "$copy.new" "$copy"
    QANDOR_REPO=$repo setsid nohup nice -n 19 bash "$copy" </dev/null >>"$log" 2>&1 &
    echo "Qt build started in the background (pid $!); log: $log"
    ;;
*)
    echo "usage: $0 [--background|--prefix|--status]" >&2
    exit 2
    ;;
esac
