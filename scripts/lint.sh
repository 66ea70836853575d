#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy with the repository's .clang-tidy over our own sources in src/ and tools/ (not the
# code Qt's moc generates), two files at a time; any finding fails. Usage: lint.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-lint}
root=$PWD
python3 - "$build/compile_commands.json" "$root" <<'PY' | xargs -0 -r -n 1 -P "$(nproc)" \
    clang-tidy -p "$build" --quiet --warnings-as-errors='*'
import json, sys
root = sys.argv[2] + "/"
for entry in json.load(open(sys.argv[1])):
    name = entry["file"]
    if name.startswith(root + "src/") or name.startswith(root + "tools/"):
        sys.stdout.write(name + "\0")
PY
echo "clang-tidy: no findings in src/ and tools/"
