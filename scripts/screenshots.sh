#!/usr/bin/env bash
# Takes the README's pictures of the window: a key, a source and a generated password chosen with
# the keyboard alone, at each scale asked for, in a virtual X server.
# Usage: scripts/screenshots.sh [PERCENT...]   (default: 100 200; writes $OUT/screenshot-N.png,
# OUT defaults to docs)
set -euo pipefail
cd "$(dirname "$0")/.."
# A virtual X server of its own, large enough for the window at 200 %.
[[ -n ${QANDOR_XVFB:-} ]] || exec scripts/with-xvfb.sh --screen 1920x1200x24 "$0" "$@"
# shellcheck source-path=SCRIPTDIR/..
source scripts/waits.sh
program=$PWD/build/qandor
out=${OUT:-docs}
scales=("$@")
[[ ${#scales[@]} -gt 0 ]] || scales=(100 200)
title="Qandor Encrytpion"

[[ -x $program ]] || { echo "screenshots: build the program first (make build)"; exit 1; }
for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (xdotool, imagemagick)"; exit 1; }
done
mkdir -p "$out"

work=$(mktemp -d)
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The dialogs accept any name, so these files only give the labels their texts.
mkdir "$work/files"
head -c 131072 /dev/urandom >"$work/files/office.key"
head -c 4096 /dev/urandom >"$work/files/report.pdf"

# Keys sent to the main window; without a window manager the focus is given by hand.
keys() {
    xdotool windowfocus --sync "$window" key --delay 100 "$@"
    sleep 0.3
}

# Answers the open dialog that the last key opened with a full file name.
answer_dialog() {
    local dialog
    dialog=$(window_named Open)
    xdotool windowfocus --sync "$dialog" type --delay 10 "$1"
    xdotool key Return
    window_gone Open
}

for percent in "${scales[@]}"; do
    factor=$(awk -v p="$percent" 'BEGIN { printf "%g", p / 100 }')
    QT_SCALE_FACTOR=$factor "$program" &
    program_pid=$!
    window=$(window_named "$title")
    keys Tab space # the key icon
    answer_dialog "$work/files/office.key"
    keys Tab Return # the file icon
    answer_dialog "$work/files/report.pdf"
    keys Tab Return Tab Tab # the password icon, then on to Encrypt
    # A capture taken while the X server is still drawing can come out blank: take it again.
    for _ in $(seq 10); do
        sleep 0.5
        import -window "$window" "$out/screenshot-$percent.png"
        [[ $(convert "$out/screenshot-$percent.png" -format '%[fx:standard_deviation > 0.01]' info:) == 1 ]] && break
    done
    echo "screenshots: $out/screenshot-$percent.png ($(identify -format '%wx%h' "$out/screenshot-$percent.png"))"
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
done
