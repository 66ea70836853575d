#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under wine, in a wine prefix of its own and quietly: the emulator CTest
# and gtest_discover_tests use for the Windows build. Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
#
# Two traps it avoids: without WINEPREFIX wine silently makes a prefix in the home folder; and a
# wineserver started by a test (with wine's background services) inherits the test runner's pipe
# and keeps it open, so the runner waits. So a wineserver for the prefix is started here first,
# detached from our output and kept for QANDOR_WINE_PERSIST seconds (30) after the last program
# exits, and the prefix is booted (`wine cmd /c exit`) with its output on /dev/null. Later runs
# find both up and start in a fraction of a second instead of seconds.
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: $0 PREFIX PROGRAM [ARGS...]" >&2; exit 2; }
prefix=$1
shift
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs while the prefix is created; nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=${QANDOR_WINE:-wine}

wineserver=${QANDOR_WINESERVER:-wineserver}

# One boot at a time: parallel tests would otherwise race to create the prefix, and a program
# started while the services are still coming up could become their parent.
exec 8>"$prefix.lock"
flock 8
# Exit status 0: a new server was started (2: one was already running for this prefix). Neither
# the server nor the services may inherit the lock, or it would stay held as long as they run.
if "$wineserver" -p"${QANDOR_WINE_PERSIST:-30}" </dev/null >/dev/null 2>&1 8>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 8>&-
fi
exec 8>&-
exec "$wine" "$@"
