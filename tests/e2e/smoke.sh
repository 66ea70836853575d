#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program in a virtual X server, waits for its window, encrypts a file through the
# real dialogs with the mouse and keyboard as a user would, checks the result against
# qandor-bench, cancels a long encryption from its progress window with the keyboard, then closes
# the window and checks that the program ended by itself.
# Then it encrypts a batch of three files chosen at once in the real dialog into a folder chosen in
# the real folder dialog, and checks each output against qandor-cli.
# Usage: smoke.sh QANDOR CLOSE_WINDOW QANDOR_BENCH KEY_FILE QANDOR_CLI
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# A virtual X server of its own, whatever display the caller has.
[[ -n ${QANDOR_XVFB:-} ]] || exec "$root/scripts/with-xvfb.sh" --screen 800x600x24 "$0" "$@"
# shellcheck source-path=SCRIPTDIR/../../scripts
source "$root/scripts/dialogs.sh" # answer_dialog, click_at and the waits
a11y_session "$@" # window_shows reads the window as a screen reader does

program=$1
close_window=$2
bench=$3
key_source=$4
cli=$5
title="Qandor Encrytpion"
# The window's titles and Qt's dialogs in English, whatever language the user running the tests
# reads: the waits find windows by their titles.
export LANGUAGE=en

command -v xdotool >/dev/null || { echo "smoke: xdotool is missing (scripts/install-deps.sh test)"; exit 1; }

begin_work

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

"$work/bin/qandor" &
program_pid=$!

window=$(window_named "$title")
encrypt_enabled=$'push button\tEncrypt\t\tenabled'
echo "smoke: window $window \"$(xdotool getwindowname "$window")\" is up"

encrypt_one_file "$key" "$source" "$password" "$destination"

# The destination is renamed into place once complete, so its name means the work has ended.
wait_until 120 "smoke: the encryption wrote no $destination" test -f "$destination"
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
# The chosen files are listed on the worker, with Encrypt disabled meanwhile: a person clicks
# once the label reads "3 files" and Encrypt is back.
window_shows $'label\tSource file\t3 files: ' "$encrypt_enabled"
click_at 321 132 # Enc_Btn
answer_dialog "Folder for the encrypted files" "$work/batch-out"
three_outputs() { [[ $(ls "$work/batch-out" | wc -l) -eq 3 ]]; }
wait_until 120 "smoke: the batch did not write three files" three_outputs || { ls -A "$work/batch-out"; exit 1; }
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
trap 'rm -rf "$big_folder"; end_work' EXIT
big_kib=$(( $(free_kib "$big_folder") - gib ))
(( big_kib > 64 * gib )) && big_kib=$((64 * gib))
(( big_kib < 8 * gib )) && big_kib=$((8 * gib))
big="$big_folder/big.iso"
truncate -s "${big_kib}K" "$big"
echo "smoke: encrypting a sparse file of $((big_kib / gib)) GiB in $big_folder"
click_at 375 86 # File_icon
answer_dialog Open "$big"
window_shows $'label\tSource file\tbig.iso\tenabled' "$encrypt_enabled"
click_at 321 132 # Enc_Btn
answer_dialog "Save As" "$big_folder/E_big.iso"
progress=$(window_named Encrypting)
echo "smoke: the progress window $progress \"$(xdotool getwindowname "$progress")\" is up"
xdotool windowfocus --sync "$progress"
cancelled_at=$(date +%s%N)
xdotool key Escape
window_gone Encrypting
only_the_source_left() { [[ $(ls -A "$big_folder") == big.iso ]]; }
wait_until 60 "smoke: files were left after the cancel" only_the_source_left || { ls -A "$big_folder"; exit 1; }
echo "smoke: cancelled; nothing left behind after $(( ($(date +%s%N) - cancelled_at) / 1000000 )) ms"
[[ $(wc -l <"$log") -eq 24 ]] && grep -qF $'Output File | '"$big_folder/E_big.iso"$'\r' "$log" ||
    { echo "smoke: the cancelled encryption has no log entry"; cat "$log"; exit 1; }
cmp "$destination" "$work/reference" || { echo "smoke: the first destination changed"; exit 1; }

"$close_window" "$window"
# On a busy machine the cancelled routine may still be winding down (it stops at its next buffer):
# the window closes once it has, without asking again to stop it.
wait_until 60 "smoke: the program is still running after its window was closed" program_ended
status=0
wait "$program_pid" || status=$?
program_pid=
echo "smoke: the program ended with status $status"
exit "$status"
