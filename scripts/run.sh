#!/usr/bin/env bash
# Opens the program from the build folder, or says plainly why it cannot.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/qandor ]]; then
    echo "The window is not built yet; build/qandor-bench runs the cipher from the command line."
    exit 0
fi
exec build/qandor "$@"
