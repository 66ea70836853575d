#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Opens the program from the build folder, or says plainly why it cannot.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build-run/qandor ]]; then
    echo "The window is not built yet: run make build first."
    exit 1
fi
# Without a display Qt would stop with a plugin error that names no cause a user would recognise.
if [[ $(uname -s) == Linux && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "There is no display to open the window on; run it under a virtual display with: xvfb-run -a build-run/qandor"
    exit 1
fi
exec build-run/qandor "$@"
