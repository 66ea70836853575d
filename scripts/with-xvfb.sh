#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a virtual X server of its own: starts Xvfb on a display number it picks itself
# (so parallel runs never meet), points DISPLAY at it, runs the command and stops the server
# afterwards, whatever the command did. The smoke test and scripts/screenshots.sh both use it.
# Usage: scripts/with-xvfb.sh [--screen WIDTHxHEIGHTxDEPTH] COMMAND [ARGUMENT...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/waits.sh"

screen=1280x1024x24
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi
(($# > 0)) || { echo "usage: $0 [--screen WxHxD] COMMAND [ARGUMENT...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing (scripts/install-deps.sh test)" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
cleanup() {
    if [[ -n $xvfb ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb writes the display number it took to fd 3 once it accepts connections. -noreset: without
# it the server resets when its last client leaves (the readiness probe below), and a program that
# connects during that reset finds no display.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
# Ready once it has named its display and a client can connect to it.
display_ready() {
    kill -0 "$xvfb" 2>/dev/null || return 2
    [[ -s $work/display ]] || return 1
    ! command -v xdotool >/dev/null ||
        DISPLAY=":$(head -n 1 "$work/display")" xdotool getdisplaygeometry >/dev/null 2>&1
}
if ! wait_until 60 "with-xvfb: Xvfb did not start" display_ready; then
    cat "$work/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
export QANDOR_XVFB=1

# Not exec: the server is stopped once the command has ended.
status=0
"$@" || status=$?
exit "$status"
