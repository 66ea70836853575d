# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Drives the program's window and Qt's own file dialogs with xdotool as a user would, for the
# smoke test, the package check and the screenshots (source it; bash). It brings in the polling
# waits of waits.sh (window_named, window_gone, wait_until) as well.
# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

# begin_work: a fresh folder in $work, removed at exit together with the program whose process
# the script keeps in $program_pid (started in the background, or empty).
begin_work() {
    # shellcheck disable=SC2034 # the sourcing script's own variables
    work=$(mktemp -d)
    program_pid=
    trap end_work EXIT
}
end_work() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
# stop_program: ends the program in $program_pid and waits for it.
stop_program() {
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
}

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

# What assistive technology sees of the programs on the session bus: one line an object, role,
# name, description and "enabled" or "disabled", separated by tabs. The bus is the script's own
# (a11y_session), so what it sees is the program under test. $a11y_as, when set, is a command
# prefix that runs the look as the program's user on that user's bus.
a11y_lines() {
    ${a11y_as:-} "$(dirname "${BASH_SOURCE[0]}")/a11y-tree.py" 2>/dev/null
}

# Status 0 when every LINE (role, name, description and state, as a11y_lines prints them; a
# description may be cut short) is seen, 1 when one is not yet, 2 once the program has ended.
shows_all() {
    local seen line
    seen=$(a11y_lines) || true
    for line in "$@"; do
        grep -qF -- "$line" <<<"$seen" || { program_alive || return 2; return 1; }
    done
}

# window_shows [SECONDS] LINE...: waits until the window shows every LINE, as a person waits to
# see a button enabled or a label's new text before clicking.
window_shows() {
    local limit=60
    [[ $1 =~ ^[0-9]+$ ]] && { limit=$1; shift; }
    wait_until "$limit" "the window never showed: $*" shows_all "$@"
}

# encrypt_one_file KEY SOURCE PASSWORD DESTINATION: in the window whose id is in $window, one
# encryption as a person does it: the key and the source through their icons' open dialogs, the
# password typed into its box, Encrypt clicked once the window shows the source and Encrypt
# enabled, and DESTINATION given in the save dialog. It returns once that dialog has closed.
encrypt_one_file() {
    local key=$1 source=$2 password=$3 destination=$4
    click_at 375 37 # Key_icon
    answer_dialog Open "$key"
    click_at 375 86 # File_icon
    answer_dialog Open "$source"
    click_at 200 217 # Password
    xdotool type --delay 10 "$password"
    window_shows $'label\tSource file\t'"${source##*/}"$'\tenabled' \
        $'push button\tEncrypt\t\tenabled'
    click_at 321 132 # Enc_Btn
    answer_dialog "Save As" "$destination"
}

# Re-runs the calling script ("$0" "$@") on a session bus of its own, where Qt's windows tell
# assistive technology (and so window_shows) what they show. Call it near the top of the script.
a11y_session() {
    if [[ -z ${QANDOR_A11Y_SESSION:-} ]]; then
        QANDOR_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$@"
    fi
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
