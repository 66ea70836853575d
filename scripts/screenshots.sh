#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the pictures of the window in README.md and docs/manual.md: a key, a source and a
# generated password chosen with the keyboard alone, at each scale asked for, in a virtual X
# server; "batch" takes the window with four files chosen at once in the real dialog, with the
# label's tooltip listing them; "languages"
# takes the window in every language of translations/ at 100 % and 200 % (the files given on the
# command line, so no dialog is needed) and puts each scale's pictures on one contact sheet.
# Usage: scripts/screenshots.sh [PERCENT|batch|languages...]   (default: 100 200 batch; writes
# $OUT/screenshot-N.png, $OUT/screenshot-batch.png, $OUT/languages-100.png and
# $OUT/languages-200.png; OUT defaults to docs)
set -euo pipefail
cd "$(dirname "$0")/.."
# A virtual X server of its own, large enough for the window at 200 %.
[[ -n ${QANDOR_XVFB:-} ]] || exec scripts/with-xvfb.sh --screen 1920x1200x24 "$0" "$@"
# shellcheck source-path=SCRIPTDIR/..
source scripts/dialogs.sh # answer_dialog and the waits
program=$PWD/build-run/qandor
out=${OUT:-docs}
scales=("$@")
[[ ${#scales[@]} -gt 0 ]] || scales=(100 200 batch)
title="Qandor Encrytpion"
# The pictures are of the English window, whatever language the user running this reads.
export LANGUAGE=en

[[ -x $program ]] || { echo "screenshots: build the program first (make build)"; exit 1; }
for tool in xdotool import convert montage; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (xdotool, imagemagick)"; exit 1; }
done
mkdir -p "$out"

begin_work

# The dialogs accept any name, so these files only give the labels their texts.
mkdir "$work/files"
head -c 131072 /dev/urandom >"$work/files/office.key"
head -c 4096 /dev/urandom >"$work/files/report.pdf"
mkdir "$work/files/batch"
for name in holidays.jpg invoice-2026.pdf notes.txt report.pdf; do
    head -c 2048 /dev/urandom >"$work/files/batch/$name"
done
cp "$work/files/office.key" "$work/files/office.ke"$'\xc3\xbf'

# Keys sent to the main window; without a window manager the focus is given by hand.
keys() {
    xdotool windowfocus --sync "$window" key --delay 100 "$@"
    sleep 0.3
}

# Waits until the window keeps the same picture for a moment (drawing has finished).
capture() {
    for _ in $(seq 10); do
        sleep 0.5
        import "$@"
        [[ $(convert "${@: -1}" -format '%[fx:standard_deviation > 0.01]' info:) == 1 ]] && break
    done
}

# The window with four files chosen in the real dialog (Qt's own takes several names typed as
# "a" "b"), the mouse over the file label so its tooltip lists them.
batch_picture() {
    "$program" &
    program_pid=$!
    window=$(window_named "$title")
    # Against the screen's right edge, so the tooltip opens to the left, inside the window's picture.
    xdotool windowmove --sync "$window" $((1920 - 409)) 40
    keys Tab space # the key icon
    answer_dialog Open "$work/files/office.key"
    keys Tab Return # the file icon
    local batch=$work/files/batch
    answer_dialog Open "\"$batch/holidays.jpg\" \"$batch/invoice-2026.pdf\" \"$batch/notes.txt\" \"$batch/report.pdf\""
    # Two moves inside the label: Qt shows a tooltip after the mouse rests on its widget, and only
    # in the active window.
    xdotool windowfocus --sync "$window"
    xdotool mousemove --sync --window "$window" 320 84
    sleep 0.3
    xdotool mousemove --sync --window "$window" 330 86
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$window")"
    capture -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/screenshot-batch.png"
    echo "screenshots: $out/screenshot-batch.png ($(identify -format '%wx%h' "$out/screenshot-batch.png"))"
    stop_program
}

# The program's visible window, found by its process: its title is in the language shown.
own_window() {
    local id
    id=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    program_alive || return 2
    return 1
}

# The window in language $1 at $2 %, a key and a source chosen on its command line and a generated
# password, the focus on Encrypt as in the README's picture.
language_picture() {
    local language=$1 percent=$2 factor picture
    factor=$(awk -v p="$percent" 'BEGIN { printf "%g", p / 100 }')
    picture=$work/languages/$language-$percent.png
    LANGUAGE=$language QT_SCALE_FACTOR=$factor "$program" "$work/files/office.ke"$'\xc3\xbf' \
        "$work/files/report.pdf" &
    program_pid=$!
    window=$(wait_until 60 "screenshots: the window did not appear" own_window)
    keys Tab Tab Tab Tab Tab Return Tab Tab # the password icon, then on to Encrypt
    capture -window "$window" "$picture"
    echo "screenshots: $picture ($(identify -format '%wx%h' "$picture"))"
    stop_program
}

languages_sheet() {
    mkdir -p "$work/languages"
    local ts language percent sheet tiles
    for percent in 100 200; do
        tiles=()
        for ts in translations/qandor_*.ts; do
            language=${ts#translations/qandor_}
            language=${language%.ts}
            language_picture "$language" "$percent"
            tiles+=(-label "$language" "$work/languages/$language-$percent.png")
        done
        sheet=$out/languages-$percent.png
        montage "${tiles[@]}" -tile 5x -geometry +6+6 -pointsize $((14 * percent / 100)) \
            -background white "$sheet"
        echo "screenshots: $sheet ($(identify -format '%wx%h' "$sheet"))"
    done
}

for percent in "${scales[@]}"; do
    if [[ $percent == batch ]]; then
        batch_picture
        continue
    fi
    if [[ $percent == languages ]]; then
        languages_sheet
        continue
    fi
    factor=$(awk -v p="$percent" 'BEGIN { printf "%g", p / 100 }')
    QT_SCALE_FACTOR=$factor "$program" &
    program_pid=$!
    window=$(window_named "$title")
    keys Tab space # the key icon
    answer_dialog Open "$work/files/office.key"
    keys Tab Return # the file icon
    answer_dialog Open "$work/files/report.pdf"
    keys Tab Return Tab Tab # the password icon, then on to Encrypt
    # A capture taken while the X server is still drawing can come out blank: take it again.
    for _ in $(seq 10); do
        sleep 0.5
        import -window "$window" "$out/screenshot-$percent.png"
        [[ $(convert "$out/screenshot-$percent.png" -format '%[fx:standard_deviation > 0.01]' info:) == 1 ]] && break
    done
    echo "screenshots: $out/screenshot-$percent.png ($(identify -format '%wx%h' "$out/screenshot-$percent.png"))"
    stop_program
done
