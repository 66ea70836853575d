#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One qandor.LOG, one date format: under a locale whose dates differ from C's, the real window and
# qandor-cli --log each write an entry, and both date lines have the form of that locale's %x @ %X.
# The locale is one the system has, else de_DE built with localedef into a folder of the test's
# own (LOCPATH), so no locales package beyond Debian's usual `locales` is needed; without either
# the test is skipped (exit 77) and says why.
# Usage: log_dates.sh QANDOR QANDOR_CLI KEY_FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ -n ${QANDOR_XVFB:-} ]] || exec "$root/scripts/with-xvfb.sh" --screen 800x600x24 "$0" "$@"
# shellcheck source-path=SCRIPTDIR/../../scripts
source "$root/scripts/dialogs.sh" # answer_dialog, click_at and the waits

program=$1
cli=$2
key_source=$3
title="Qandor Encrytpion"
# The window's titles in English (the waits find windows by them); only the dates follow a locale.
export LANGUAGE=en
unset LC_ALL
export LANG=C.UTF-8

begin_work

# A date and time as a locale writes them, its digits masked, so that two entries a second or a
# midnight apart still compare.
shape() { LC_TIME=$1 date -d '2026-11-28 21:05:09' '+%x @ %X' | tr '0-9' '#'; }
c_shape=$(shape C)
locale_name=
for candidate in $(locale -a 2>/dev/null); do
    if [[ $(shape "$candidate" 2>/dev/null) != "$c_shape" ]]; then
        locale_name=$candidate
        break
    fi
done
if [[ -z $locale_name ]] && command -v localedef >/dev/null; then
    mkdir "$work/locales"
    if localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" 2>/dev/null; then
        export LOCPATH=$work/locales
        locale_name=de_DE.UTF-8
    fi
fi
if [[ -z $locale_name || $(shape "$locale_name") == "$c_shape" ]]; then
    echo "log_dates: skipped: the system has no locale but C and localedef cannot build de_DE" \
        "(Debian packages locales or locales-all)"
    exit 77
fi
export LC_TIME=$locale_name
expected=$(shape "$locale_name")
echo "log_dates: $LC_TIME writes \"$expected\", C \"$c_shape\""

mkdir "$work/bin" "$work/data" "$work/out"
cp "$program" "$work/bin/qandor"
key="$work/data/office.ke"$'\xc3\xbf'
source="$work/data/report.pdf"
cp "$key_source" "$key"
head -c 1000 /dev/urandom >"$source"

# The window, its key and source named on its command line; it logs beside itself.
"$work/bin/qandor" "$key" "$source" &
program_pid=$!
window=$(window_named "$title")
click_at 321 132 # Enc_Btn
answer_dialog "Save As" "$work/out/E_window.pdf"
window_log="$work/bin/qandor.LOG"
wait_until 120 "log_dates: the window wrote no log entry" test -s "$window_log"

cli_log="$work/cli.LOG"
"$cli" encrypt --quiet --key "$key" --into "$work/cli-out" --log "$cli_log" "$source"

status=0
for log in "$window_log" "$cli_log"; do
    line=$(head -n 1 "$log" | tr -d '\r')
    got=$(printf '%s' "${line%% | Using Key*}" | tr '0-9' '#')
    if [[ $got != "$expected" ]]; then
        echo "log_dates: $log dates its entry \"$line\", not as $LC_TIME writes \"$expected\""
        status=1
    fi
done
[[ $status -eq 0 ]] && echo "log_dates: the window and qandor-cli date their entries alike"
exit "$status"
