# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Drives the program's window and Qt's own file dialogs with xdotool as a user would, for the
# smoke test, the package check and the screenshots (source it; bash). It brings in the polling
# waits of waits.sh (window_named, window_gone, wait_until) as well.
# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

# answer_dialog TITLE NAME: in the file dialog titled TITLE, replaces the file name field's text
# with NAME (a full name, or several as "a" "b" where the dialog takes several), presses Enter and
# waits until the dialog has closed. Without a window manager the focus is given by hand.
answer_dialog() {
    local dialog
    dialog=$(window_named "$1")
    xdotool windowfocus --sync "$dialog"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
    window_gone "$1"
}

# click_at X Y: clicks the client point (X, Y) of the window whose id is in $window, at 96 dpi as
# the layout gives it.
click_at() {
    xdotool mousemove --sync --window "${window:?click_at: no window id in \$window}" "$1" "$2" click 1
}
