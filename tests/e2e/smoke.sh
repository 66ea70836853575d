#!/usr/bin/env bash
# Starts the real program in a virtual X server, waits for its window, encrypts a file through the
# real dialogs with the mouse and keyboard as a user would, checks the result against
# qandor-bench, cancels a long encryption from its progress window with the keyboard, then closes
# the window and checks that the program ended by itself.
# Then it encrypts a batch of three files chosen at once in the real dialog into a folder chosen in
# the real folder dialog, and checks each output against qandor-cli.
# Usage: smoke.sh QANDOR CLOSE_WINDOW QANDOR_BENCH KEY_FILE QANDOR_CLI
set -euo pipefail

program=$1
close_window=$2
bench=$3
key_source=$4
cli=$5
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

# The program writes its log beside itself: a copy in the work folder keeps it out of the build.
mkdir "$work/bin" "$work/data" "$work/out"
cp "$program" "$work/bin/qandor"
key="$work/data/office key.bin"
source="$work/data/report.pdf"
destination="$work/out/E_report.pdf"
password='Tr0ub4dor & 3'
cp "$key_source" "$key"
head -c 300001 /dev/urandom >"$source"
printf '%s' "$password" >"$work/password"

# Waits for a window whose whole title is $1 and prints its id.
window_named() {
    local id=
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [[ -n $id ]] && { echo "$id"; return 0; }
        kill -0 "$program_pid" 2>/dev/null || { echo "smoke: the program ended while waiting for \"$1\"" >&2; return 1; }
        sleep 0.1
    done
    echo "smoke: no window titled \"$1\" appeared" >&2
    return 1
}

# Waits until no visible window has the whole title $1.
gone() {
    for _ in $(seq 150); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "smoke: the window \"$1\" did not close" >&2
    return 1
}

# In a file dialog titled $1: replaces the file name field's text with $2 and presses Enter.
answer_dialog() {
    local dialog
    dialog=$(window_named "$1")
    xdotool windowfocus --sync "$dialog"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
    gone "$1"
}

# Clicks the window's client point ($1, $2), at 96 dpi as the layout gives it.
click_at() {
    xdotool mousemove --sync --window "$window" "$1" "$2" click 1
}

"$work/bin/qandor" &
program_pid=$!

window=$(window_named "$title")
echo "smoke: window $window \"$(xdotool getwindowname "$window")\" is up"

click_at 375 37 # Key_icon
answer_dialog Open "$key"
click_at 375 86 # File_icon
answer_dialog Open "$source"
click_at 200 217 # Password
xdotool type --delay 10 "$password"
click_at 321 132 # Enc_Btn
answer_dialog "Save As" "$destination"

for _ in $(seq 100); do
    [[ -f $destination ]] && break
    sleep 0.1
done
[[ -f $destination ]] || { echo "smoke: the encryption wrote no $destination"; exit 1; }
"$bench" encrypt "$key" "$source" "$work/reference" --password-file "$work/password"
cmp "$destination" "$work/reference" || { echo "smoke: the window's output differs from qandor-bench's"; exit 1; }
echo "smoke: the encryption through the window matches qandor-bench"
log="$work/bin/qandor.LOG"
[[ $(wc -l <"$log") -eq 4 ]] || { echo "smoke: the log does not hold one entry"; cat "$log"; exit 1; }
grep -qF $'| Using Key | office key.bin\r' "$log" &&
    grep -qF $'Input File | '"$source"$'\r' "$log" &&
    grep -qF $'Output File | '"$destination"$'\r' "$log" &&
    grep -qF $'Encrypt | Password Used\r' "$log" ||
    { echo "smoke: the log entry is not the one expected"; cat "$log"; exit 1; }
if grep -qF "$password" "$log"; then
    echo "smoke: the log holds the password"
    exit 1
fi
[[ $(ls -A "$work/out") == E_report.pdf ]] || { echo "smoke: files left beside the destination: $(ls -A "$work/out")"; exit 1; }

# Three files at once: Qt's own dialog takes several names typed as "a" "b" "c".
mkdir "$work/batch" "$work/batch-out"
for name in 'one.txt' 'two words.bin' '-three.dat'; do
    head -c $((RANDOM * 7 + 1)) /dev/urandom >"$work/batch/$name"
done
click_at 375 86 # File_icon
answer_dialog Open "\"$work/batch/one.txt\" \"$work/batch/two words.bin\" \"$work/batch/-three.dat\""
click_at 321 132 # Enc_Btn
answer_dialog "Folder for the encrypted files" "$work/batch-out"
for _ in $(seq 100); do
    [[ $(ls "$work/batch-out" | wc -l) -eq 3 ]] && break
    sleep 0.1
done
"$cli" encrypt --quiet --key "$key" --password-file "$work/password" --into "$work/batch-ref" "$work/batch/"*
for name in 'one.txt' 'two words.bin' '-three.dat'; do
    cmp "$work/batch-out/E_$name" "$work/batch-ref/E_$name" ||
        { echo "smoke: the batch's E_$name differs from qandor-cli's (found: $(ls -A "$work/batch-out"))"; exit 1; }
done
[[ $(wc -l <"$log") -eq 19 ]] || { echo "smoke: the batch did not log one entry per file"; cat "$log"; exit 1; }
echo "smoke: a batch of three files chosen in the real dialog matches qandor-cli"

# A long encryption shows its progress window, and Escape stops it without leaving a file. The
# sparse source costs no room; the destination goes to memory, where whatever is written before
# the cancel lands, unless there is too little of it. The source is as large as the room allows
# (8 to 64 GiB), so even a fast machine neither finishes nor fills the folder before the cancel.
free_kib() { df -Pk "$1" | awk 'NR == 2 { print $4 }'; }
gib=$((1024 * 1024)) # in KiB
if [[ -d /dev/shm ]] && (( $(free_kib /dev/shm) > 9 * gib )); then
    big_folder=$(mktemp -d /dev/shm/qandor-smoke-XXXXXX)
else
    echo "smoke: /dev/shm is missing or small; the long encryption writes to $work instead"
    big_folder="$work/big"
    mkdir "$big_folder"
fi
trap 'rm -rf "$big_folder"; cleanup' EXIT
big_kib=$(( $(free_kib "$big_folder") - gib ))
(( big_kib > 64 * gib )) && big_kib=$((64 * gib))
(( big_kib < 8 * gib )) && big_kib=$((8 * gib))
big="$big_folder/big.iso"
truncate -s "${big_kib}K" "$big"
echo "smoke: encrypting a sparse file of $((big_kib / gib)) GiB in $big_folder"
click_at 375 86 # File_icon
answer_dialog Open "$big"
click_at 321 132 # Enc_Btn
answer_dialog "Save As" "$big_folder/E_big.iso"
progress=$(window_named Encrypting)
echo "smoke: the progress window $progress \"$(xdotool getwindowname "$progress")\" is up"
xdotool windowfocus --sync "$progress"
cancelled_at=$(date +%s%N)
xdotool key Escape
gone Encrypting
for _ in $(seq 100); do
    [[ $(ls -A "$big_folder") == big.iso ]] && break
    sleep 0.05
done
[[ $(ls -A "$big_folder") == big.iso ]] || { echo "smoke: files left after the cancel: $(ls -A "$big_folder")"; exit 1; }
echo "smoke: cancelled; nothing left behind after $(( ($(date +%s%N) - cancelled_at) / 1000000 )) ms"
[[ $(wc -l <"$log") -eq 24 ]] && grep -qF $'Output File | '"$big_folder/E_big.iso"$'\r' "$log" ||
    { echo "smoke: the cancelled encryption has no log entry"; cat "$log"; exit 1; }
cmp "$destination" "$work/reference" || { echo "smoke: the first destination changed"; exit 1; }

"$close_window" "$window"
# On a busy machine the cancelled routine may still be winding down (it stops at its next buffer):
# then closing asks whether to stop it, and Yes closes the window once it has stopped.
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    question=$(xdotool search --onlyvisible --name '^qandor$' 2>/dev/null | head -n 1 || true)
    if [[ -n $question ]]; then
        echo "smoke: closing asked whether to stop the routine still under way; answering Yes"
        xdotool windowfocus --sync "$question" key alt+y
    fi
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
