#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with HOME and the XDG settings, state, data, cache and runtime folders in a fresh
# temporary folder, removed afterwards, so a test never reads or writes those of the person running
# it. The GoogleTest suites do the same in their main (tests/support/isolated_home.h).
# Usage: isolated-home.sh COMMAND [ARGUMENT...]
set -euo pipefail
(( $# > 0 )) || { echo "usage: $0 COMMAND [ARGUMENT...]" >&2; exit 2; }

home=$(mktemp -d "${TMPDIR:-/tmp}/qandor-home-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home
export XDG_CONFIG_HOME=$home/.config XDG_STATE_HOME=$home/.local/state
export XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/.runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR" # Qt insists on a private runtime folder

# Not exec: the folder is removed once the command has ended.
status=0
"$@" || status=$?
exit "$status"
