#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make bench-windows: under wine, qandor-bench.exe encrypting and decrypting one file beside
# qandor-win32-copy.exe, a plain ReadFile/WriteFile loop with the same buffer size, copying it;
# alternating runs in one go, medians, and the ratio to the copy loop. Each program also runs once
# on a 1-byte file, which shows what starting it costs, and once more with its waits counted:
# voluntary context switches of the program, and the CPU time of the wineserver, which every
# Windows wait and wake-up goes through under wine.
# BENCH_MB sets the size of the file (256), BENCH_RUNS the timed runs per command (5).
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${BENCH_MB:-256}
runs=${BENCH_RUNS:-5}
bin=$PWD/build-windows
prefix=$bin/wineprefix
for program in qandor-bench.exe qandor-win32-copy.exe qandor-keygen.exe; do
    [[ -f $bin/$program ]] || { echo "bench-windows: no $bin/$program (make bench-windows builds it)" >&2; exit 1; }
done

base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
free_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if ((free_kb < (3 * mb + 64) * 1024)); then
    echo "bench-windows: $base has $((free_kb / 1024)) MiB free, $((3 * mb + 64)) MiB needed (set BENCH_MB)" >&2
    exit 1
fi
work=$(mktemp -d "$base/qandor-bench-windows-XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c $((mb << 20)) /dev/urandom >"$work/source"
head -c 1 /dev/urandom >"$work/tiny"

wine_run() { scripts/wine-run.sh "$prefix" "$@" >/dev/null; }
wine_run "$bin/qandor-keygen.exe" "$work/key"

names=("copy loop" "encrypt" "decrypt")
commands=(
    "$bin/qandor-win32-copy.exe $work/source $work/out"
    "$bin/qandor-bench.exe encrypt $work/key $work/source $work/out"
    "$bin/qandor-bench.exe decrypt $work/key $work/source $work/out"
)
tiny=(
    "$bin/qandor-win32-copy.exe $work/tiny $work/out"
    "$bin/qandor-bench.exe encrypt $work/key $work/tiny $work/out"
    "$bin/qandor-bench.exe decrypt $work/key $work/tiny $work/out"
)
seconds() { # COMMAND...: its wall time in seconds
    local start=$EPOCHREALTIME
    # shellcheck disable=SC2086 # the commands are words without spaces
    wine_run $1
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The wineserver of this prefix, started by wine-run.sh and kept between the runs.
wine_run cmd /c exit
server=
for pid in $(pgrep -x wineserver64 || pgrep -x wineserver || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then
        server=$pid
    fi
done
server_ticks() { [[ -n $server ]] && awk '{ print $14 + $15 }' "/proc/$server/stat" || echo 0; }
ticks_per_second=$(getconf CLK_TCK)

# One warm-up each, then the runs, alternating so that a change in the machine's load touches all.
for i in "${!commands[@]}"; do seconds "${commands[$i]}" >/dev/null; done
declare -A times
for ((run = 0; run < runs; ++run)); do
    for i in "${!commands[@]}"; do
        times[$i]+="$(seconds "${commands[$i]}") "
    done
done

echo
echo "Qandor under $(wine --version 2>/dev/null), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
    "load $(cut -d' ' -f1 /proc/loadavg)"
echo "A file of $mb MiB in $base; whole processes under wine; medians of $runs runs after 1 warm-up"
printf '%-12s %10s %9s %12s %12s %14s\n' "" "median s" "vs copy" "1 byte, s" "own waits" "wineserver s"
copy=
for i in "${!commands[@]}"; do
    med=$(tr ' ' '\n' <<<"${times[$i]}" | grep . | median)
    [[ -n $copy ]] || copy=$med
    start_up=$(seconds "${tiny[$i]}")
    before=$(server_ticks)
    if [[ -x /usr/bin/time ]]; then
        # shellcheck disable=SC2086
        waits=$(/usr/bin/time -f '%w' scripts/wine-run.sh "$prefix" ${commands[$i]} 2>&1 >/dev/null | tail -n 1)
    else
        waits=-
    fi
    server_seconds=$(awk -v t="$(($(server_ticks) - before))" -v hz="$ticks_per_second" 'BEGIN { printf "%.2f", t / hz }')
    printf '%-12s %10.2f %8.2fx %12.2f %12s %14s\n' "${names[$i]}" "$med" \
        "$(awk -v a="$med" -v b="$copy" 'BEGIN { print a / b }')" "$start_up" "$waits" "$server_seconds"
done
