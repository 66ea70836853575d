#!/usr/bin/env bash
# Starts the real program in a virtual X server, waits for its window, closes it as a user would
# and checks that the program ended by itself. Usage: smoke.sh QANDOR CLOSE_WINDOW
set -euo pipefail

program=$1
close_window=$2
title="Qandor Encrytpion"

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "smoke: $tool is missing (scripts/install-deps.sh test)"; exit 1; }
done

# Xvfb picks a free display number itself and writes it to fd 3, so parallel runs never meet.
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
display=
for _ in $(seq 100); do
    display=$(cat "$work/display")
    [[ -n $display ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "smoke: Xvfb did not start"; exit 1; }
    sleep 0.1
done
[[ -n $display ]] || { echo "smoke: Xvfb gave no display number"; exit 1; }
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

"$program" &
program_pid=$!

window=
for _ in $(seq 150); do
    window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [[ -n $window ]] && break
    kill -0 "$program_pid" 2>/dev/null || { echo "smoke: the program ended before showing its window"; exit 1; }
    sleep 0.1
done
[[ -n $window ]] || { echo "smoke: no window titled \"$title\" appeared"; exit 1; }
echo "smoke: window $window \"$(xdotool getwindowname "$window")\" is up"

"$close_window" "$window"
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "smoke: the program is still running after its window was closed"
    exit 1
fi
status=0
wait "$program_pid" || status=$?
program_pid=
echo "smoke: the program ended with status $status"
exit "$status"
