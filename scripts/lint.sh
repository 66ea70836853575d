#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy (through LLVM's run-clang-tidy, one instance a core) with the repository's .clang-tidy
# over our own sources in src/ and tools/ of BUILD_DIR's compile database, not the code Qt's moc
# generates; .clang-tidy makes every finding an error, so any finding fails.
# Usage: lint.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: lint.sh BUILD_DIR}
# run-clang-tidy takes the files as a regular expression over their absolute paths.
root=$(printf '%s' "$PWD" | sed 's/[][\.*^$+?(){}|]/\\&/g')
run-clang-tidy -p "$build" -quiet "^$root/(src|tools)/"
echo "clang-tidy: no findings in src/ and tools/"
