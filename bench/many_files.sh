#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The many-files rows of make bench: qandor-cli encrypt --recursive over trees of 1-4 KiB files
# beside cp -r, on a memory-backed folder and on the disk, with the CPU split and peak memory, the
# ratios to cp -r in wall time and in CPU time (user + system: what holds on a busy machine too),
# and the planning memory per file for a tree of empty files.
# BENCH_FILES lists the tree sizes (2000 10000); BENCH_RUNS the runs per row (the median is kept);
# BENCH_PLAN_FILES the empty files whose planning is weighed (100000; 0 leaves the row out).
set -euo pipefail
export LC_NUMERIC=C # a point in the clock's seconds, as awk reads them
cd "$(dirname "$0")/.."
bin=$PWD/build
runs=${BENCH_RUNS:-3}
read -r -a counts <<<"${BENCH_FILES:-2000 10000}"
cmake --build --preset default --target qandor-cli qandor-keygen >/dev/null

places=()
[[ -d /dev/shm && -w /dev/shm ]] && places+=(/dev/shm)
places+=("${TMPDIR:-/var/tmp}")

# One row: median wall seconds, mean user and system seconds, peak resident KiB of `$@`. The wall
# time is the shell's clock in microseconds (time's own is in hundredths, too coarse here).
measure() {
    local i out start end
    for ((i = 0; i < runs; ++i)); do
        rm -rf "$work/out"
        start=$EPOCHREALTIME
        out=$(/usr/bin/time -f '%U %S %M' "$@" 2>&1 >/dev/null | tail -1)
        end=$EPOCHREALTIME
        echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $out"
    done | sort -n | awk -v n="$runs" '
        { wall[NR] = $1; user += $2; sys += $3; if ($4 > mem) mem = $4 }
        END { printf "%.3f %.3f %.3f %d\n", wall[int((n + 1) / 2)], user / n, sys / n, mem }'
}

echo
echo "Many small files (1-4 KiB), qandor-cli encrypt --recursive --into beside cp -r;" \
    "median of $runs runs; CPU = user + system seconds; new outputs are not flushed one by one"
printf '| %-6s | %-10s | %-7s | %8s | %6s | %13s | %8s | %9s |\n' files place command "wall s" \
    "x cp" "user+sys s" "CPU x cp" "peak MiB"
printf '|--------|------------|---------|----------|--------|---------------|----------|-----------|\n'
for place in "${places[@]}"; do
    work=$(mktemp -d "$place/qandor-many-XXXXXX")
    trap 'rm -rf "$work"' EXIT
    "$bin/qandor-keygen" "$work" >/dev/null
    for count in "${counts[@]}"; do
        rm -rf "$work/src"
        mkdir -p "$work/src"
        for ((i = 0; i < count; ++i)); do
            head -c $((1024 + RANDOM % 3073)) /dev/urandom >"$work/src/f$i"
        done
        read -r cpWall cpUser cpSys cpMem < <(measure cp -r "$work/src" "$work/out")
        read -r qWall qUser qSys qMem < <(measure "$bin/qandor-cli" encrypt --quiet \
            --key "$work/qandor.keÿ" --recursive --into "$work/out" "$work/src")
        for row in "cp $cpWall $cpUser $cpSys $cpMem" "qandor $qWall $qUser $qSys $qMem"; do
            read -r name wall user sys mem <<<"$row"
            printf '| %6d | %-10s | %-7s | %8.3f | %6.2f | %6.3f+%-6.3f | %8.2f | %9.1f |\n' \
                "$count" "$place" "$name" "$wall" \
                "$(awk -v a="$wall" -v b="$cpWall" 'BEGIN { print a / b }')" "$user" "$sys" \
                "$(awk -v a="$user" -v b="$sys" -v c="$cpUser" -v d="$cpSys" \
                    'BEGIN { print (c + d > 0) ? (a + b) / (c + d) : 0 }')" \
                "$(awk -v m="$mem" 'BEGIN { print m / 1024 }')"
        done
    done
    rm -rf "$work"
    trap - EXIT
done

# Planning memory: the peak of a run over N empty files less that over one, per file.
planned=${BENCH_PLAN_FILES:-100000}
if ((planned > 0)); then
    work=$(mktemp -d "${places[0]}/qandor-plan-XXXXXX")
    trap 'rm -rf "$work"' EXIT
    "$bin/qandor-keygen" "$work" >/dev/null
    mkdir -p "$work/one" "$work/src"
    : >"$work/one/f"
    (cd "$work/src" && seq -f 'f%.0f' 1 "$planned" | xargs touch)
    peak() {
        rm -rf "$work/out"
        /usr/bin/time -f '%M' "$bin/qandor-cli" encrypt --quiet --key "$work/qandor.keÿ" \
            --recursive --into "$work/out" "$1" 2>&1 >/dev/null | tail -1
    }
    base=$(peak "$work/one")
    many=$(peak "$work/src")
    echo
    echo "Planning and running $planned empty files: peak $((many / 1024)) MiB," \
        "$(((many - base) * 1024 / planned)) bytes a file above a run over one file"
    rm -rf "$work"
    trap - EXIT
fi
