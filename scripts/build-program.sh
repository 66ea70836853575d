#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make build: the window and the tools in build-run/, the folder make run, the manual and the
# screenshots use. Where make test has built already, build/ holds the same Release program (with
# the tests beside it): build-run/ is then a link to build/, brought up to date there, so that
# nothing make test compiled is compiled again. Otherwise they are built in a build-run/ of their
# own, without the tests and so without GoogleTest.
set -euo pipefail
cd "$(dirname "$0")/.."
# A link left behind by a build/ that has since been removed.
if [[ -L build-run && ! -e build-run ]]; then
    rm build-run
fi
if [[ ! -e build-run && -f build/CMakeCache.txt ]]; then
    ln -s build build-run
fi
if [[ -L build-run ]]; then
    cmake --build --preset default
else
    cmake --preset run
    cmake --build --preset run
fi
