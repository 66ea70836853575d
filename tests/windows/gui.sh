#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make test-windows-gui: the Windows build as a user meets it, under wine in a virtual X server.
# The MSI is installed silently into a fresh wine prefix inside the build folder; the installed
# qandor.exe encrypts and decrypts a file whose name is not ASCII with a non-ASCII password
# through the real dialogs (wine's own file dialogs), checked against the Linux qandor-cli and
# the original; then the log in %LOCALAPPDATA%\Qandor, a batch of three files chosen at once, a
# screenshot, the same batch again in a German Windows (the batch question and the progress window
# in German alone, Qt's buttons included, with screenshots beside SCREENSHOT), and the uninstall,
# after which nothing of it may be left. Last, the portable zip
# runs once from a folder whose name holds a space, and keeps its log beside itself.
# Usage: gui.sh MSI ZIP QANDOR_CLI CLOSE_WINDOW SCREENSHOT
#   QANDOR_CLI and CLOSE_WINDOW are the Linux build's; SCREENSHOT is the PNG to write.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ -n ${QANDOR_XVFB:-} ]] || exec "$root/scripts/with-xvfb.sh" --screen 1024x768x24 "$0" "$@"
# shellcheck source-path=SCRIPTDIR/../../scripts
source "$root/scripts/dialogs.sh" # click_at and the waits

fail() {
    echo "windows gui: $*" >&2
    exit 1
}
say() { echo "windows gui: $*"; }

[[ $# -eq 5 ]] || fail "usage: $0 MSI ZIP QANDOR_CLI CLOSE_WINDOW SCREENSHOT"
msi=$(realpath "$1")
zip=$(realpath "$2")
cli=$(realpath "$3")
close_window=$(realpath "$4")
screenshot=$5
for tool in wine wineserver winepath xdotool xclip import identify; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh windows)"
done

# Everything of wine inside the build folder: its prefix, and a HOME of its own, since wine links
# the user's folders into the prefix. Its menu builder would write .desktop files for the Start
# menu entry into HOME, and Mono and Gecko would ask to be installed.
work=$(dirname "$msi")/test-windows-gui
rm -rf "$work"
mkdir -p "$work/home" "$work/data" "$work/out" "$work/batch" "$work/batch-out" "$work/locales"
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all
# Wine converts names and arguments through the Unix locale's character set: UTF-8 keeps "ÿ".
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
program_pid=
clip_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    [[ -n $clip_pid ]] && kill "$clip_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

started=$SECONDS
say "a fresh wine prefix in $WINEPREFIX"
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1
windows_name() { winepath -w "$1" 2>/dev/null; }
unix_name() { winepath -u "$1" 2>/dev/null; }
windows_variable() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

# --- Silent install ------------------------------------------------------------------------------
say "msiexec /i $(basename "$msi") /qn"
wine msiexec /i "$(windows_name "$msi")" /qn || fail "the silent install failed (status $?)"
installed=$(unix_name 'C:\Program Files\Qandor')
stage=$(dirname "$msi")/stage/$(basename "$msi" .msi)
[[ -d $stage ]] || fail "no staged folder $stage beside the MSI"
(cd "$stage" && find . -type f | sort) >"$work/staged"
(cd "$installed" && find . -type f | sort) >"$work/installed"
diff "$work/staged" "$work/installed" || fail "the installed files are not the staged ones"
while read -r file; do
    cmp -s "$stage/$file" "$installed/$file" || fail "$file was installed with other bytes"
done <"$work/staged"
say "installed: $(wc -l <"$work/installed") files in C:\\Program Files\\Qandor, each as staged"
# The notices the licences ask for lie beside the program.
for notice in THIRD-PARTY.txt licenses/GPL-3.txt licenses/LGPL-3.txt; do
    [[ -s $installed/$notice ]] || fail "the MSI did not install $notice beside the program"
done

# reg_query ARGUMENT...: wine's reg query, its line ends made Unix's. A query of a key that exists
# can still fail to run at all on a machine under heavy load (seen once: an empty answer for a
# value that was there), so a failed run is tried again, a few times.
reg_query() {
    local attempt output
    for attempt in 1 2 3; do
        output=$(wine reg query "$@" 2>/dev/null) && { tr -d '\r' <<<"$output"; return 0; }
        wine reg query "${@:1:1}" >/dev/null 2>&1 || return 1 # the key is not there
    done
    return 1
}
registry_value() { # KEY: the key's default value, or nothing when it does not exist
    reg_query "$1" /ve | sed -n 's/^ *(Default) *REG_SZ *//p'
}
[[ $(registry_value 'HKLM\Software\Classes\.keÿ') == Qandor.KeyFile ]] ||
    fail ".keÿ is not registered as Qandor.KeyFile"
[[ $(registry_value 'HKLM\Software\Classes\Qandor.KeyFile\DefaultIcon') == 'C:\Program Files\Qandor\qandor.exe,1' ]] ||
    fail "the key file type has not the key's icon"
open_command='"C:\Program Files\Qandor\qandor.exe" "%1"'
[[ $(registry_value 'HKLM\Software\Classes\Qandor.KeyFile\shell\open\command') == "$open_command" ]] ||
    fail "key files do not open in qandor.exe"
[[ $(registry_value 'HKLM\Software\Classes\Applications\qandor.exe\shell\open\command') == "$open_command" ]] ||
    fail "qandor.exe is not offered under Open with"
wine reg query 'HKLM\Software\Classes\*\OpenWithList\qandor.exe' >/dev/null 2>&1 ||
    fail "qandor.exe is not in every file's Open with list"
registry_named() { # KEY NAME: the key's value NAME, or nothing
    reg_query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# Explorer's "Encrypt with Qandor" and "Decrypt with Qandor" on files and on folders: the label in
# the user's language from qandor.exe's strings, the command with "--" before the file's name.
verb_keys=()
for verb in Encrypt:201 Decrypt:202; do
    name=${verb%:*}
    id=${verb#*:}
    for class in '*' Directory; do
        verb_key="HKLM\\Software\\Classes\\$class\\shell\\Qandor.$name"
        verb_keys+=("$verb_key")
        [[ $(registry_value "$verb_key\\command") == "\"C:\\Program Files\\Qandor\\qandor.exe\" --${name,,} -- \"%1\"" ]] ||
            fail "$verb_key does not start qandor.exe --${name,,}: $(registry_value "$verb_key\\command")"
        [[ $(registry_named "$verb_key" MUIVerb) == "@C:\\Program Files\\Qandor\\qandor.exe,-$id" ]] ||
            fail "$verb_key has not qandor.exe's string $id as its label: \"$(registry_named "$verb_key" MUIVerb)\""
        [[ $(registry_named "$verb_key" MultiSelectModel) == Player ]] ||
            fail "$verb_key is not offered for a selection of several files"
        [[ $(registry_value "$verb_key") == "$name with Qandor" ]] ||
            fail "$verb_key has no English label for what reads no MUIVerb"
    done
done
say "verbs: Encrypt and Decrypt with Qandor on files and folders"
shortcut=$(find "$WINEPREFIX/drive_c" -name Qandor.lnk -print -quit)
[[ -n $shortcut ]] || fail "no Start menu entry"
# The notices get no Start menu entry of their own.
notice_links=$(find "$WINEPREFIX/drive_c" -iname '*.lnk' \( -iname '*licen*' -o -iname '*third*' \))
[[ -z $notice_links ]] || fail "the Start menu has entries for the notices: $notice_links"
say "registered: .keÿ with its icon and open command, Open with, the Start menu entry"

# --- The files, and the answers the Linux build gives -----------------------------------------
key="$work/data/office key.keÿ"
source="$work/data/Ωmega résumé.txt"
encrypted="$work/out/E_Ωmega résumé.txt"
decrypted="$work/out/D_Ωmega résumé.txt"
password='Pässwörd Ωμέγα 7'
printf '%s' "$password" >"$work/password"
head -c 300001 /dev/urandom >"$source"
wine "$installed/qandor-keygen.exe" "$(windows_name "$key")" >/dev/null ||
    fail "the installed qandor-keygen.exe made no key"
"$cli" encrypt --quiet --key "$key" --password-file "$work/password" --into "$work/reference" "$source"

# --- The window through its dialogs ----------------------------------------------------------
title="Qandor Encrytpion"
wine 'C:\Program Files\Qandor\qandor.exe' &
program_pid=$!
# The first window in a fresh prefix waits for wine to set up its fonts and desktop: minutes on a
# busy machine.
window=$(window_named "$title" 400)
say "the installed window is up"

# Wine's file dialog may have no title: it is the program's other visible top-level window (a
# tooltip is too small to be taken for it).
dialog_window() {
    local id width
    for id in $(xdotool search --onlyvisible --classname '^qandor\.exe$' 2>/dev/null); do
        [[ $id == "$window" ]] && continue
        width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
        ((${width:-0} >= 300)) && { echo "$id"; return 0; }
    done
    program_alive || return 2
    return 1
}
dialog_closed() { ! xdotool getwindowgeometry "$1" >/dev/null 2>&1 || ! dialog_window >/dev/null; }
# xdotool cannot type characters outside the keyboard map into wine, so names and the password go
# through the clipboard, as a user pastes them. The xclip that holds a text serves it until the
# next one takes its place, so a paste the program handles late still finds it.
# A clipboard owner that never answers makes xclip -o wait for ever: each read has a limit.
clipboard_text() { timeout 10 xclip -selection clipboard -o 2>/dev/null; }
clipboard_holds() { [[ $(clipboard_text) == "$1" ]]; }
to_clipboard() {
    if [[ -n $clip_pid ]]; then
        kill "$clip_pid" 2>/dev/null || true
        wait "$clip_pid" 2>/dev/null || true
    fi
    # xclip stays behind to serve the text: it must hold no pipe a caller waits on.
    printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1 &
    clip_pid=$!
    wait_until 30 "windows gui: the clipboard did not take the text" clipboard_holds "$1"
}
# answer TEXT: gives the file dialog that opens TEXT as its file name and presses Enter.
answer() {
    local dialog
    dialog=$(wait_until 60 "windows gui: no file dialog appeared" dialog_window)
    to_clipboard "$1"
    xdotool windowfocus --sync "$dialog"
    xdotool key --clearmodifiers ctrl+a ctrl+v Return
    wait_until 60 "windows gui: the file dialog did not close" dialog_closed "$dialog"
}
# paste TEXT: replaces the text of the window's focused box with TEXT.
paste() {
    to_clipboard "$1"
    xdotool key --clearmodifiers ctrl+a ctrl+v
}
# The progress window closes a moment after the output gets its name; a click before that goes
# to a window that is not taking clicks. No other window of the program at least 150 pixels wide.
window_alone() {
    local id width
    for id in $(xdotool search --onlyvisible --classname '^qandor\.exe$' 2>/dev/null); do
        [[ $id == "$window" ]] && continue
        width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
        ((${width:-0} >= 150)) && return 1
    done
    return 0
}
# While the window works its controls are disabled, the source file's label faded among them.
# Wine offers no accessibility tree to a Linux test, so the label is looked at as a person does:
# its pixels, dark once the window is idle. label_enabled leaves them in label-now.png.
label_at() { import -window "$window" -crop 133x13+220+78 +repage "$1"; }
label_enabled() {
    label_at "$work/label-now.png" 2>/dev/null || return 1
    [[ $(convert "$work/label-now.png" -colorspace Gray -format '%[fx:minima < 0.25]' info:) == 1 ]]
}
window_idle() { window_alone && label_enabled; }
wait_for_file() {
    wait_until 120 "windows gui: no $1 was written" test -f "$1"
    wait_until 120 "windows gui: the progress window stayed after $1 was written" window_alone
}
# open_dialog X Y: clicks the control at the client point (X, Y) until a dialog opens. While the
# window works (it lists files, takes a handed-over file, ends a command) its controls are
# disabled and a click does nothing, so a person clicks again once the control is back.
open_dialog() {
    wait_until 120 "windows gui: a click at $1,$2 opened no dialog" clicked_into_dialog "$1" "$2"
}
clicked_into_dialog() {
    click_at "$1" "$2"
    wait_until 10 "" dialog_window >/dev/null 2>&1 && return 0
    program_alive || return 2
    return 1
}

open_dialog 375 37 # Key_icon
answer "$(windows_name "$key")"
open_dialog 375 86 # File_icon
answer "$(windows_name "$source")"
xdotool windowfocus --sync "$window"
click_at 200 217 # Password
paste "$password"
open_dialog 321 132 # Enc_Btn
answer "$(windows_name "$encrypted")"
wait_for_file "$encrypted"
cmp "$encrypted" "$work/reference/E_Ωmega résumé.txt" ||
    fail "the window's encryption differs from the Linux qandor-cli's"
say "encrypted through the dialogs: the same bytes as the Linux qandor-cli"
open_dialog 375 86 # File_icon
answer "$(windows_name "$encrypted")"
open_dialog 321 179 # Dec_Btn
answer "$(windows_name "$decrypted")"
wait_for_file "$decrypted"
cmp "$decrypted" "$source" || fail "the decryption does not give the original back"
say "decrypted through the dialogs: the original bytes"

# The log of the installed (packaged) program: in %LOCALAPPDATA%\Qandor, never beside it, with
# the system's separators in its names.
log=$(unix_name "$(windows_variable LOCALAPPDATA)\\Qandor\\qandor.LOG")
[[ -f $log ]] || fail "no log in %LOCALAPPDATA%\\Qandor"
[[ ! -e $installed/qandor.LOG ]] || fail "the installed program wrote its log beside itself"
for entry in "Encrypt|$source|$encrypted" "Decrypt|$encrypted|$decrypted"; do
    IFS='|' read -r polarity from to <<<"$entry"
    grep -qF $'Input File | '"$(windows_name "$from")"$'\r' "$log" &&
        grep -qF $'Output File | '"$(windows_name "$to")"$'\r' "$log" &&
        grep -qF $'| Using Key | office key.keÿ\r' "$log" &&
        grep -qF "$polarity | Password Used"$'\r' "$log" ||
        { cat "$log"; fail "the log lacks the $polarity entry with Windows names"; }
done
! grep -qF "$password" "$log" || fail "the log holds the password"
! grep -q 'Z:/' "$log" || { cat "$log"; fail "the log names a path with /"; }
say "the log is in %LOCALAPPDATA%\\Qandor with Windows names"

import -window "$window" "$screenshot"
[[ $(identify -format '%[fx:standard_deviation > 0.01]' "$screenshot") == 1 ]] ||
    fail "the screenshot is blank"
say "screenshot: $screenshot"

# Three files at once: wine's dialog takes several full names in quotes.
names=('one.txt' 'two words.bin' '-three.dat')
chosen=
for name in "${names[@]}"; do
    head -c $((RANDOM * 7 + 1)) /dev/urandom >"$work/batch/$name"
    chosen+="\"$(windows_name "$work/batch/$name")\" "
done
# The chosen files are listed on the worker, with the label and Encrypt disabled meanwhile; a
# person clicks once the label shows its new text, dark again.
label_at "$work/label-before.png"
label_changed_and_enabled() {
    label_enabled &&
        [[ $(compare -metric AE "$work/label-before.png" "$work/label-now.png" null: 2>&1) != 0 ]]
}
open_dialog 375 86 # File_icon
answer "${chosen% }"
wait_until 60 "windows gui: the file label never showed the three files" label_changed_and_enabled
open_dialog 321 132 # Enc_Btn
answer "$(windows_name "$work/batch-out")"
# Each output gets its name once complete.
three_outputs() {
    local name
    for name in "${names[@]}"; do
        [[ -f $work/batch-out/E_$name ]] || return 1
    done
}
wait_until 120 "windows gui: the batch did not write three files" three_outputs
"$cli" encrypt --quiet --key "$key" --password-file "$work/password" --into "$work/batch-ref" \
    "$work/batch/"*
for name in "${names[@]}"; do
    cmp "$work/batch-out/E_$name" "$work/batch-ref/E_$name" ||
        fail "the batch's E_$name differs from the Linux qandor-cli's"
done
say "a batch of three files chosen at once: the same bytes as the Linux qandor-cli"

# A person closes the window once its work has ended, which the output's name alone does not
# show: the worker still winds down after it.
close_program() {
    wait_until 120 "windows gui: the window stayed busy after its work" window_idle
    "$close_window" "$window"
    wait_until 60 "windows gui: the program still runs after its window was closed" program_ended
    wait "$program_pid" || true
    program_pid=
}
close_program

# --- Two files chosen in Explorer: its verb started once per file, one window ------------------
# Explorer starts a static verb's command for each selected file, at once; the later copy hands
# its file to the window of the first and ends. A key chosen, Enter presses Encrypt (the
# command asked for), and a batch of two asks for a folder.
menu_files=("$work/menu/first.txt" "$work/menu/second file.bin")
mkdir -p "$work/menu" "$work/menu-out"
for file in "${menu_files[@]}"; do
    head -c $((RANDOM * 3 + 1)) /dev/urandom >"$file"
done
verb_program='C:\Program Files\Qandor\qandor.exe'
copies=()
for file in "${menu_files[@]}"; do
    wine "$verb_program" --encrypt -- "$(windows_name "$file")" &
    copies+=($!)
done
window=$(window_named "$title" 120)
one_copy_ended() {
    local pid
    for pid in "${copies[@]}"; do
        kill -0 "$pid" 2>/dev/null || { echo "$pid"; return 0; }
    done
    return 1
}
ended=$(wait_until 120 "windows gui: both copies of the verb still run" one_copy_ended)
wait "$ended" || fail "the copy that handed its file over ended with status $?"
for pid in "${copies[@]}"; do
    [[ $pid == "$ended" ]] || program_pid=$pid
done
windows=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)
[[ $windows -eq 1 ]] || fail "two files from Explorer's verb opened $windows windows"
# The handed-over file is taken, and the files listed, once the window gets to it; the icons are
# disabled meanwhile (faded).
open_dialog 375 37 # Key_icon
answer "$(windows_name "$key")"
xdotool windowfocus --sync "$window"
xdotool key Return
answer "$(windows_name "$work/menu-out")"
both_menu_outputs() {
    [[ -f "$work/menu-out/E_first.txt" && -f "$work/menu-out/E_second file.bin" ]]
}
wait_until 120 "windows gui: the verb's window did not encrypt both files" both_menu_outputs
"$cli" encrypt --quiet --key "$key" --into "$work/menu-ref" "${menu_files[@]}"
for file in "${menu_files[@]}"; do
    cmp "$work/menu-out/E_$(basename "$file")" "$work/menu-ref/E_$(basename "$file")" ||
        fail "the verb's E_$(basename "$file") differs from the Linux qandor-cli's"
done
close_program
say "the verb started once per file opened one window with both; Enter encrypted them"

# --- A German Windows: one language in every box -----------------------------------------------
# Wine takes the user's language from the Unix locale. Where the system has no de_DE.UTF-8, it is
# built into the work folder (LOCPATH) from Debian's locales sources.
german=(env LC_ALL=de_DE.UTF-8 LANGUAGE=de)
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    command -v localedef >/dev/null || fail "no de_DE.UTF-8 locale and no localedef (Debian package locales)"
    localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" 2>/dev/null ||
        [[ -f $work/locales/de_DE.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES ]] ||
        fail "localedef could not build de_DE.UTF-8 (Debian package locales)"
    german+=(LOCPATH="$work/locales")
fi
# The key and the three sources as "Open with" gives them; their outputs exist from the batch
# above, so encrypting them again into the same folder asks the batch question.
batch_names=()
for name in "${names[@]}"; do
    batch_names+=("$(windows_name "$work/batch/$name")")
done
"${german[@]}" wine 'C:\Program Files\Qandor\qandor.exe' "$(windows_name "$key")" "${batch_names[@]}" &
program_pid=$!
window=$(window_named "Qandor-Verschlüsselung" 120)
open_dialog 321 132 # Enc_Btn
answer "$(windows_name "$work/batch-out")"
# The question as a person reads it: Ctrl+C in a Windows message box copies its title, text and
# buttons.
question=$(window_named qandor 60)
to_clipboard "(nothing copied)"
xdotool windowfocus --sync "$question"
copied_box() { clipboard_text | grep -q '^-----'; }
xdotool key --clearmodifiers ctrl+c
wait_until 30 "windows gui: Ctrl+C copied nothing from the batch question" copied_box
box_text=$(clipboard_text | tr -d '\r&')
# The buttons are the last line between the separators, in the platform's order.
buttons=$(grep -v '^-----' <<<"$box_text" | sed '/^$/d' | tail -n 1 | tr -s ' ' '\n' | sed '/^$/d' |
    sort | tr '\n' ' ' | sed 's/ $//')
[[ $buttons == "Abbrechen Ersetzen Überspringen" ]] ||
    { printf '%s\n' "$box_text"; fail "the German batch question's buttons are \"$buttons\""; }
grep -q 'Diese 3 Dateien existieren bereits:' <<<"$box_text" ||
    { printf '%s\n' "$box_text"; fail "the batch question is not in German"; }
import -window root "${screenshot%.png}-german-question.png"
xdotool windowfocus --sync "$question" key Escape
window_gone qandor
say "a German Windows: the batch question and all its buttons in German"

# The progress window in German, from a long encryption that Escape stops: a sparse source of
# 8 GiB cannot be done before it shows.
big_folder="$work/big"
mkdir -p "$big_folder"
truncate -s 8G "$big_folder/big.iso"
open_dialog 375 86 # File_icon
answer "$(windows_name "$big_folder/big.iso")"
open_dialog 321 132 # Enc_Btn
answer "$(windows_name "$big_folder/E_big.iso")"
progress=$(window_named "Wird verschlüsselt" 120)
import -window root "${screenshot%.png}-german-progress.png"
xdotool windowfocus --sync "$progress" key Escape
window_gone "Wird verschlüsselt"
only_the_source_left() { [[ $(ls -A "$big_folder") == big.iso ]]; }
wait_until 60 "windows gui: the cancelled encryption left files" only_the_source_left
rm -rf "$big_folder"
say "the German progress window: ${screenshot%.png}-german-progress.png"
close_program

# --- Uninstall: nothing of it left; the user's log and key stay --------------------------------
say "msiexec /x $(basename "$msi") /qn"
wine msiexec /x "$(windows_name "$msi")" /qn || fail "the uninstall failed (status $?)"
[[ ! -e $installed ]] || fail "left in Program Files\\Qandor: $(find "$installed" | head)"
[[ -z $(find "$WINEPREFIX/drive_c" -name Qandor.lnk) ]] || fail "the Start menu entry is left"
for key_name in 'HKLM\Software\Classes\.keÿ' 'HKLM\Software\Classes\Qandor.KeyFile' \
    'HKLM\Software\Classes\Applications\qandor.exe' 'HKLM\Software\Classes\*\OpenWithList\qandor.exe' \
    'HKLM\Software\Qandor' "${verb_keys[@]}"; do
    ! wine reg query "$key_name" >/dev/null 2>&1 || fail "left in the registry: $key_name"
done
[[ -f $log && -f $key ]] || fail "the uninstall took the user's log or key"
say "uninstalled: nothing left in Program Files or the registry; the log and the key stay"

# --- The portable zip, from a folder with a space in its name --------------------------------
portable="$work/Portable apps"
mkdir -p "$portable"
(cd "$portable" && cmake -E tar xf "$zip")
program=$(find "$portable" -name qandor.exe -print -quit)
[[ -n $program ]] || fail "no qandor.exe in $(basename "$zip")"
# The files as "Open with" gives them, so the only dialog is the save dialog.
wine "$program" "$(windows_name "$source")" "$(windows_name "$key")" &
program_pid=$!
window=$(window_named "$title" 120)
portable_output="$work/out/E_portable.txt"
open_dialog 321 132 # Enc_Btn
answer "$(windows_name "$portable_output")"
wait_for_file "$portable_output"
"$cli" encrypt --quiet --key "$key" --into "$work/portable-ref" "$source"
cmp "$portable_output" "$work/portable-ref/E_Ωmega résumé.txt" ||
    fail "the portable program's encryption differs from the Linux qandor-cli's"
close_program
portable_log=$(dirname "$program")/qandor.LOG
grep -qF $'Output File | '"$(windows_name "$portable_output")"$'\r' "$portable_log" ||
    fail "the portable program kept no log beside itself"
for verb_key in "${verb_keys[@]}" "${verb_keys[@]/#HKLM/HKCU}"; do
    ! wine reg query "$verb_key" >/dev/null 2>&1 || fail "the portable program wrote $verb_key"
done
say "the portable zip runs from \"$(windows_name "$portable")\" and keeps its log beside itself"

cleanup
trap - EXIT
rm -rf "$work"
say "passed in $((SECONDS - started)) s"
