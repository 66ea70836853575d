# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Polling waits for the scripts and the smoke test (source it; bash). A condition is checked every
# tenth of a second until it holds or its limit passes, so a quick machine never waits longer than
# it must and a slow or busy one gets the time it needs. The limits are generous, and
# QANDOR_TEST_WAIT_SCALE (a positive number, 1 when unset) stretches them further.

# Prints SECONDS times QANDOR_TEST_WAIT_SCALE, rounded up.
scaled_seconds() {
    awk -v s="$1" -v f="${QANDOR_TEST_WAIT_SCALE:-1}" 'BEGIN {
        if (f !~ /^[0-9]*\.?[0-9]+$/ || f <= 0) { print "bad"; exit }
        v = s * f; printf "%d\n", (v == int(v)) ? v : int(v) + 1 }'
}

# wait_until SECONDS FAILURE COMMAND [ARGUMENT...]: runs COMMAND until it succeeds. Its status 1
# means "not yet"; any other gives up at once. When it gives up, FAILURE goes to standard error and
# the status is 1.
wait_until() {
    local limit failure deadline status
    limit=$(scaled_seconds "$1")
    failure=$2
    shift 2
    if [[ $limit == bad ]]; then
        echo "QANDOR_TEST_WAIT_SCALE must be a positive number, not \"$QANDOR_TEST_WAIT_SCALE\"" >&2
        return 1
    fi
    deadline=$((SECONDS + limit))
    while true; do
        status=0
        "$@" || status=$?
        ((status == 0)) && return 0
        if ((status != 1)); then
            echo "$failure" >&2
            return 1
        fi
        if ((SECONDS >= deadline)); then
            echo "$failure (waited ${limit} s)" >&2
            return 1
        fi
        sleep 0.1
    done
}

# The windows of the program whose process id is in $program_pid (when set): a condition that
# fails for good once that program has ended, so a crash is reported at once.
program_alive() {
    [[ -z ${program_pid:-} ]] || kill -0 "$program_pid" 2>/dev/null
}
# Status 0 once the program in $program_pid has ended: what a test waits for after closing its
# window.
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# Prints the id of a visible window whose whole title is $1 (status 1 when there is none yet).
visible_window() {
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    program_alive || return 2
    return 1
}

# window_named TITLE [SECONDS]: waits for a visible window whose whole title is TITLE and prints
# its id.
window_named() {
    wait_until "${2:-60}" "no window titled \"$1\" appeared" visible_window "$1"
}

# window_gone TITLE [SECONDS]: waits until no visible window has the whole title TITLE.
window_gone() {
    wait_until "${2:-60}" "the window \"$1\" did not close" no_visible_window "$1"
}
no_visible_window() {
    ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}
