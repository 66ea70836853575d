#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user meets it: lintian and the desktop validators on the .deb, then
# dpkg -i (apt-get -f install for what it depends on), one encryption through the installed
# window's real dialogs as root and one encryption and decryption as an ordinary user (nobody,
# with a home of its own, the files given on the command line as "Open with" does), each checked
# against qandor-bench and against the log in the user's state folder, Qt's texts in German for
# a German user, and finally dpkg -r, after which nothing of the package may be left in /usr.
# Usage: check.sh [PACKAGE.deb]   (default: the one in build-package/; needs root and
# build/qandor-bench, which `make test` builds)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# shellcheck source-path=SCRIPTDIR/../../scripts
source "$root/scripts/dialogs.sh" # answer_dialog, click_at, window_named, window_gone, wait_until
a11y_session "$@" # window_shows reads the window as a screen reader does

fail() {
    echo "package check: $*" >&2
    exit 1
}
say() { echo "package check: $*"; }

[[ $(id -u) -eq 0 ]] || fail "run as root: it installs and removes the package with dpkg"
deb=${1:-}
if [[ -z $deb ]]; then
    debs=(build-package/qandor_*.deb)
    [[ -f ${debs[0]} ]] || fail "no package in build-package/ (make package)"
    deb=${debs[0]}
fi
deb=$(realpath "$deb")
bench=$root/build/qandor-bench
[[ -x $bench ]] || fail "no $bench to check the output against (make test builds it)"
for tool in lintian desktop-file-validate appstreamcli Xvfb xdotool runuser; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh package)"
done
# Removing the package at the end would take away an installation that was there before.
if dpkg-query -W -f='${Status}' qandor 2>/dev/null | grep -q 'install ok installed'; then
    fail "qandor is installed already; remove it first (dpkg -r qandor)"
fi

work=$(mktemp -d)
chmod 0755 "$work" # the unprivileged user reaches its home through here
xvfb=
program_pid=
installed=false
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    if $installed; then
        dpkg -r qandor >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# --- The package's files, checked before anything is installed ---------------------------------
say "lintian $(basename "$deb")"
# As an ordinary user, as lintian asks; warnings count as failures too, so each new one is seen.
cp "$deb" "$work/"
install -d -o nobody -g nogroup "$work/lintian-home"
runuser -u nobody -- env HOME="$work/lintian-home" lintian --fail-on error,warning --info \
    "$work/$(basename "$deb")" || fail "lintian objects to the package"
say "lintian: no error and no warning"
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/qandor.desktop" >"$work/validate" 2>&1 ||
    { cat "$work/validate"; fail "desktop-file-validate failed"; }
[[ ! -s $work/validate ]] || { cat "$work/validate"; fail "desktop-file-validate has remarks"; }
say "desktop-file-validate: the menu entry is valid"
# The menu entry keeps the key files' "Open with" and claims no other type: a catch-all type
# (application/octet-stream) would make Qandor the default program for unknown binary files.
grep -qx 'MimeType=application/x-qandor-key;' "$work/contents/usr/share/applications/qandor.desktop" ||
    fail "the menu entry does not claim exactly the key file type"

# --- The file managers' menus: KDE's service menu and Nemo's actions ---------------------------
service_menu=$work/contents/usr/share/kio/servicemenus/qandor.desktop
[[ -f $service_menu ]] || fail "no KDE service menu in /usr/share/kio/servicemenus"
# Type=Service is KDE's own: desktop-file-validate holds that MimeType and Actions belong to
# applications only. Nothing else may be found.
desktop-file-validate "$service_menu" >"$work/validate" 2>&1 || true
grep -v 'key "\(MimeType\|Actions\)" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"' \
    "$work/validate" >"$work/remarks" || true
[[ ! -s $work/remarks ]] || { cat "$work/validate"; fail "desktop-file-validate has remarks on the service menu"; }
# desktop_value FILE GROUP KEY: a key's value in one group of a desktop-style file.
desktop_value() {
    awk -v group="[$2]" -v key="$3" '
        /^\[/ { inside = ($0 == group); next }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}
for direction in encrypt decrypt; do
    nemo_action=$work/contents/usr/share/nemo/actions/qandor-$direction.nemo_action
    [[ -f $nemo_action ]] || fail "no Nemo action qandor-$direction.nemo_action"
    exec_kde=$(desktop_value "$service_menu" "Desktop Action $direction" Exec)
    exec_nemo=$(desktop_value "$nemo_action" "Nemo Action" Exec)
    for exec in "$exec_kde" "$exec_nemo"; do
        [[ $exec == "qandor --$direction -- %F" ]] || fail "a $direction entry starts \"$exec\""
    done
    [[ $(desktop_value "$nemo_action" "Nemo Action" Quote) == double &&
        $(desktop_value "$nemo_action" "Nemo Action" Selection) == notnone &&
        $(desktop_value "$nemo_action" "Nemo Action" Extensions) == 'any;' ]] ||
        fail "the Nemo $direction action does not take any selection of files and folders, quoted"
    # The window's ten languages besides English, in both menus.
    for file in "$service_menu|Desktop Action $direction" "$nemo_action|Nemo Action"; do
        for locale in de fr es it pt_BR pl ru tr zh_CN ja; do
            [[ -n $(desktop_value "${file%%|*}" "${file#*|}" "Name[$locale]") ]] ||
                fail "${file%%|*}: no Name[$locale] for $direction"
        done
    done
done
[[ $(desktop_value "$service_menu" "Desktop Action encrypt" "Name[de]") == "Mit Qandor verschlüsseln" ]] ||
    fail "the service menu's German entry is not \"Mit Qandor verschlüsseln\""
say "KDE service menu and Nemo actions: qandor --encrypt / --decrypt -- %F, in eleven languages"
metainfo=("$work"/contents/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" || fail "appstreamcli validate failed"

# --- Installed as a user installs it ------------------------------------------------------------
say "dpkg -i"
installed=true
if ! dpkg -i "$deb"; then
    DEBIAN_FRONTEND=noninteractive apt-get -f install -y -q || fail "apt-get -f install failed"
fi
dpkg-query -W -f='${Status}' qandor | grep -q 'install ok installed' || fail "qandor is not installed"
dpkg -L qandor | sort >"$work/files"
for file in /usr/bin/qandor /usr/bin/qandor-keygen /usr/bin/qandor-cli \
    /usr/share/man/man1/qandor.1.gz /usr/share/man/man1/qandor-keygen.1.gz \
    /usr/share/man/man1/qandor-cli.1.gz /usr/share/bash-completion/completions/qandor-cli \
    /usr/share/doc/qandor/copyright; do
    grep -qxF "$file" "$work/files" || fail "the package lacks $file"
done
if command -v update-mime-database >/dev/null; then
    # shared-mime-info's trigger has taken the key files' type into the database.
    [[ -f /usr/share/mime/application/x-qandor-key.xml ]] || fail "the key file type is not registered"
fi

# --- A virtual display ---------------------------------------------------------------------------
# -noreset: the server stays as it is between the programs started one after another.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
display=
for _ in $(seq 100); do
    display=$(cat "$work/display")
    [[ -n $display ]] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
[[ -n $display ]] || fail "Xvfb gave no display number"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

wait_for_file() {
    # The output is renamed into place once complete, so its name means its bytes are all there.
    wait_until 120 "package check: no $1 was written" test -f "$1"
}
# Closes the window as a user does and waits for the program to end by itself. A person closes it
# once its controls are back: an output gets its name before the worker has wound down, and a
# window still at work would ask whether to stop it. "close_program idle" closes a window that
# ran no work at once.
close_program() {
    [[ ${1:-} == idle ]] || window_shows $'push button\tSelect File\tSelect File\tenabled'
    "$root/build/close_window" "$window" 2>/dev/null || kill "$program_pid"
    wait_until 60 "package check: the program still runs after its window was closed" program_ended
    wait "$program_pid" || true
    program_pid=
}
# Checks that the log $1 holds exactly the entries $2... ("Encrypt|SOURCE|DEST|KEY NAME|Password Used").
check_log() {
    local log=$1
    shift
    [[ -f $log ]] || fail "no log at $log"
    local lines=$(($# * 4 + $# - 1))
    [[ $(wc -l <"$log") -eq $lines ]] || { cat "$log"; fail "$log does not hold $# entries"; }
    for entry in "$@"; do
        IFS='|' read -r polarity source destination key password <<<"$entry"
        grep -qF $'| Using Key | '"$key"$'\r' "$log" &&
            grep -qF $'Input File | '"$source"$'\r' "$log" &&
            grep -qF $'Output File | '"$destination"$'\r' "$log" &&
            grep -qF "$polarity | $password"$'\r' "$log" ||
            { cat "$log"; fail "$log lacks the entry $entry"; }
    done
    local folder
    folder=$(dirname "$log")
    [[ $(stat -c %a "$folder") == 700 ]] || fail "$folder is not private to its user"
}
title="Qandor Encrytpion"
encrypt_enabled=$'push button\tEncrypt\t\tenabled'
password='Tr0ub4dor & 3'
printf '%s' "$password" >"$work/password"
chmod 0644 "$work/password"

# --- As root, its state folder named by XDG_STATE_HOME, everything through the dialogs ----------
say "as root: one encryption through the dialogs"
home=$work/root-home
mkdir -p "$home/data" "$home/out"
# Typed into the dialog, so plain ASCII: xdotool cannot type "ÿ" on every X server.
key="$home/data/office key.bin"
source="$home/data/report.pdf"
destination="$home/out/E_report.pdf"
head -c 300001 /dev/urandom >"$source"
HOME=$home /usr/bin/qandor-keygen "$key" >/dev/null
HOME=$home XDG_STATE_HOME=$work/root-state LC_ALL=C.UTF-8 /usr/bin/qandor &
program_pid=$!
window=$(window_named "$title")
encrypt_one_file "$key" "$source" "$password" "$destination"
wait_for_file "$destination"
"$bench" encrypt "$key" "$source" "$work/root-reference" --password-file "$work/password"
cmp "$destination" "$work/root-reference" || fail "root's encryption differs from qandor-bench's"
close_program
check_log "$work/root-state/qandor/qandor.LOG" \
    "Encrypt|$source|$destination|office key.bin|Password Used"
[[ ! -e $home/.local ]] || fail "root's log went to ~/.local although XDG_STATE_HOME was set"
say "as root: the output matches qandor-bench; the log is in XDG_STATE_HOME"

# --- As nobody, with its own home: Open with, then encrypt and decrypt ---------------------------
say "as nobody: files given on the command line, an encryption and a decryption"
home=$work/user-home
install -d -o nobody -g nogroup -m 0700 "$home"
as_user() {
    runuser -u nobody -- env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin "$@"
}
# start_as_user COMMAND...: starts COMMAND as the user, in the background, on a session bus of the
# user's own, which window_shows then reads as that user (a11y_as).
start_as_user() {
    rm -f "$home/bus"
    as_user dbus-run-session -- sh -c 'printf %s "$DBUS_SESSION_BUS_ADDRESS" >"$1"; shift; exec "$@"' \
        sh "$home/bus" env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" &
    program_pid=$!
    wait_until 60 "package check: the user's session bus did not start" test -s "$home/bus"
    a11y_as="runuser -u nobody -- env -i HOME=$home DBUS_SESSION_BUS_ADDRESS=$(cat "$home/bus")"
}
key="$home/my key.ke"$'\xc3\xbf'
source="$home/notes.txt"
encrypted="$home/E_notes.txt"
decrypted="$home/D_E_notes.txt"
as_user /usr/bin/qandor-keygen "$key" >/dev/null
as_user sh -c 'head -c 70000 /dev/urandom >"$1"' sh "$source"
start_as_user LC_ALL=C.UTF-8 /usr/bin/qandor "$source" "$home/missing.pdf" "$key"
window=$(window_named "$title")
window_shows $'label\tKey file\tmy key\tenabled' $'label\tSource file\tnotes.txt\tenabled' \
    "$encrypt_enabled"
click_at 321 132 # Enc_Btn: key and source came from the command line
answer_dialog "Save As" "$encrypted"
wait_for_file "$encrypted"
"$bench" encrypt "$key" "$source" "$work/user-reference"
cmp "$encrypted" "$work/user-reference" || fail "nobody's encryption differs from qandor-bench's"
click_at 375 86 # File_icon
answer_dialog Open "$encrypted"
window_shows $'label\tSource file\tE_notes.txt\tenabled' $'push button\tDecrypt\t\tenabled'
click_at 321 179 # Dec_Btn
answer_dialog "Save As" "$decrypted"
wait_for_file "$decrypted"
cmp "$decrypted" "$source" || fail "nobody's decryption does not give the source back"
close_program
log="$home/.local/state/qandor/qandor.LOG"
check_log "$log" "Encrypt|$source|$encrypted|my key.ke"$'\xc3\xbf'"|No Password" \
    "Decrypt|$encrypted|$decrypted|my key.ke"$'\xc3\xbf'"|No Password"
[[ $(stat -c %U "$log") == nobody ]] || fail "the log does not belong to its user"
say "as nobody: both outputs are right; the log is in ~/.local/state/qandor"

# --- Started as the file managers start their entries -------------------------------------------
# The installed entries' Exec lines with two chosen files in place of %F: the window takes both as
# one batch, nothing runs until Enter, which presses the command asked for; its folder dialog
# then says which command that is.
say "as nobody: the menus' Encrypt and Decrypt with two files"
menu_files=("$home/menu one.txt" "$home/menu-two.bin")
for file in "${menu_files[@]}"; do
    as_user sh -c 'head -c 4000 /dev/urandom >"$1"' sh "$file"
done
install -d -o nobody -g nogroup "$home/menu-out" "$home/menu-back"
# Typed into the key dialog, so plain ASCII (see above).
menu_key="$home/menu.key"
as_user /usr/bin/qandor-keygen "$menu_key" >/dev/null
# run_entry EXEC FOLDER_DIALOG FOLDER FILE...: starts EXEC with the files, as KIO passes %F (each
# name one argument) or, for Nemo (Quote=double), as a shell splits the quoted names.
run_entry() {
    local exec=$1 title=$2 folder=$3
    shift 3
    local -a words
    read -r -a words <<<"${exec% %F}"
    [[ /usr/bin/${words[0]} == /usr/bin/qandor ]] || fail "an entry starts ${words[0]}"
    start_as_user LC_ALL=C.UTF-8 /usr/bin/qandor "${words[@]:1}" "$@"
    window=$(window_named "$title")
    window_shows $'label\tSource file\t2 files: '
    click_at 375 37 # Key_icon: the menus name the files, not the key
    answer_dialog Open "$menu_key"
    window_shows $'label\tKey file\tmenu\tenabled' "$command_enabled"
    xdotool windowfocus --sync "$window"
    xdotool key Return
    answer_dialog "$title_of_folder_dialog" "$folder"
}
title_of_folder_dialog="Folder for the encrypted files"
command_enabled=$encrypt_enabled
run_entry "$(desktop_value /usr/share/kio/servicemenus/qandor.desktop "Desktop Action encrypt" Exec)" \
    "$title" "$home/menu-out" "${menu_files[@]}"
for file in "${menu_files[@]}"; do
    wait_for_file "$home/menu-out/E_$(basename "$file")"
done
close_program
"$bench" encrypt "$menu_key" "${menu_files[0]}" "$work/menu-reference"
cmp "$home/menu-out/E_menu one.txt" "$work/menu-reference" ||
    fail "the service menu's encryption differs from qandor-bench's"
title_of_folder_dialog="Folder for the decrypted files"
command_enabled=$'push button\tDecrypt\t\tenabled'
nemo_exec=$(desktop_value /usr/share/nemo/actions/qandor-decrypt.nemo_action "Nemo Action" Exec)
run_entry "$nemo_exec" "$title" "$home/menu-back" \
    "$home/menu-out/E_menu one.txt" "$home/menu-out/E_menu-two.bin"
wait_for_file "$home/menu-back/D_E_menu-two.bin"
wait_for_file "$home/menu-back/D_E_menu one.txt"
close_program
cmp "$home/menu-back/D_E_menu one.txt" "${menu_files[0]}" &&
    cmp "$home/menu-back/D_E_menu-two.bin" "${menu_files[1]}" ||
    fail "the Nemo action's decryption does not give the files back"
say "the service menu encrypted and the Nemo action decrypted both files in one window each"

# --- Qandor's and Qt's own texts in the user's language ------------------------------------------
say "a German user: the window and Qt's dialogs in German"
as_user LC_ALL=de_DE.UTF-8 LANGUAGE=de /usr/bin/qandor &
program_pid=$!
# Qt writes a title's UTF-8 bytes into WM_NAME, which xdotool's pattern reads as Latin-1: a window
# is found by an ASCII part of its title and its whole name compared byte for byte.
german_window() {
    xdotool search --onlyvisible --name '^Qandor-Versch' 2>/dev/null | head -n 1 | grep .
}
window=$(wait_until 60 "package check: no German window appeared" german_window)
[[ $(xdotool getwindowname "$window") == "Qandor-Verschlüsselung" ]] ||
    fail "the window is not titled \"Qandor-Verschlüsselung\" for a German user"
click_at 375 37 # Key_icon
german_dialog() {
    xdotool search --onlyvisible --name 'ffnen$' 2>/dev/null | head -n 1 | grep .
}
dialog=$(wait_until 60 "package check: no open dialog appeared" german_dialog)
[[ $(xdotool getwindowname "$dialog") == "Öffnen" ]] ||
    fail "the open dialog is not titled \"Öffnen\" for a German user"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
wait_until 60 "package check: the open dialog did not close" eval '! german_dialog >/dev/null'
close_program idle
say "the window is titled \"Qandor-Verschlüsselung\", the open dialog \"Öffnen\""

# --- Nothing left in /usr or beside the programs -------------------------------------------------
logs=$(find /usr/bin -maxdepth 1 -name '*.LOG')
[[ -z $logs ]] || fail "a log landed beside the installed program: $logs"
say "dpkg -r"
dpkg -r qandor
installed=false
left=()
while read -r file; do
    [[ $file == /usr/* && -e $file && ! -d $file ]] && left+=("$file")
done <"$work/files"
left+=($(find /usr -name '*qandor*' 2>/dev/null))
[[ ${#left[@]} -eq 0 ]] || fail "left in /usr after dpkg -r: ${left[*]}"
say "removed; nothing of it is left in /usr"
