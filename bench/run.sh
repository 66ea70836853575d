#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make bench: qandor-bench as a whole process beside cp and openssl enc, medians from one
# hyperfine run on a memory-backed folder, then peak memory for a small and a large source, how
# the encryption's segments merged, and the kernels in memory.
# BENCH_MB sets the size of the sources (1024), BENCH_RUNS the timed runs per command (7).
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${BENCH_MB:-1024}
runs=${BENCH_RUNS:-7}

cmake --preset default >/dev/null
cmake --build --preset default --target qandor-bench qandor-keygen qandor-kernels >/dev/null
bin=$PWD/build

# /dev/shm keeps the disk out of the measurement; it needs room for two sources, the output and
# the output's temporary file.
base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
need_kb=$(((4 * mb + 64) * 1024))
free_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if ((free_kb < need_kb)); then
    echo "bench: $base has $((free_kb / 1024)) MiB free, $((need_kb / 1024)) MiB needed (set BENCH_MB)" >&2
    exit 1
fi
work=$(mktemp -d "$base/qandor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

head -c $((mb << 20)) /dev/urandom >"$work/random"
head -c $((mb << 20)) /dev/zero >"$work/zeros"
head -c $((16 << 20)) "$work/random" >"$work/small"
"$bin/qandor-keygen" "$work/key" >/dev/null
printf '%s' 'Twenty characters!!!' >"$work/password" # 20 characters
key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
iv=f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff

names=()
commands=()
add() {
    names+=("$1")
    commands+=("$2")
}
for data in random zeros; do
    src=$work/$data
    add "cp $data" "cp $src $work/out"
    add "openssl $data" "openssl enc -aes-256-ctr -K $key -iv $iv -in $src -out $work/out"
    add "encrypt $data" "$bin/qandor-bench encrypt $work/key $src $work/out"
    add "encrypt+pw $data" "$bin/qandor-bench encrypt $work/key $src $work/out --password-file $work/password"
    add "decrypt $data" "$bin/qandor-bench decrypt $work/key $src $work/out"
    add "decrypt+pw $data" "$bin/qandor-bench decrypt $work/key $src $work/out --password-file $work/password"
done
args=()
for i in "${!names[@]}"; do
    args+=(-n "${names[$i]}" "${commands[$i]}")
done
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/times.csv" "${args[@]}" >"$work/hyperfine.txt"

echo
echo "Qandor benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), $(uname -sr)"
echo "Sources of $mb MiB in $base; whole processes; medians of $runs runs after 1 warm-up (hyperfine)"
echo
# The CSV holds command,mean,stddev,median,user,system,min,max; ratios are to cp and openssl on
# the same data. "cpu s" is the mean user + system time: the work done, whatever the load.
awk -F, '
    NR == 1 { next }
    {
        split($1, part, " "); what = part[1]; data = part[2]
        median[NR] = $4; name[NR] = what; kind[NR] = data; cpu[NR] = $5 + $6
        if (what == "cp") cp[data] = $4
        if (what == "openssl") ossl[data] = $4
        order[++n] = NR
    }
    END {
        printf "| %-11s | %-6s | %9s | %6s | %9s | %6s |\n", "command", "data", "median s", "x cp",
            "x openssl", "cpu s"
        printf "|-------------|--------|-----------|--------|-----------|--------|\n"
        for (i = 1; i <= n; ++i) {
            r = order[i]
            printf "| %-11s | %-6s | %9.3f | %6.2f | %9.2f | %6.3f |\n", name[r], kind[r], median[r],
                median[r] / cp[kind[r]], median[r] / ossl[kind[r]], cpu[r]
        }
    }' "$work/times.csv"

echo
echo "Peak resident memory of qandor-bench (/usr/bin/time -v), 20-character password:"
for src in small random; do
    size=$(($(stat -c %s "$work/$src") >> 20))
    for direction in encrypt decrypt; do
        kb=$(/usr/bin/time -v "$bin/qandor-bench" "$direction" "$work/key" "$work/$src" "$work/out" \
            --password-file "$work/password" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { print $2 }')
        printf '  %-7s %5d MiB source: %6.1f MiB\n' "$direction" "$size" "$(echo "$kb" | awk '{ print $1 / 1024 }')"
    done
done

echo
echo "Encryption's segments (qandor-bench --stats):"
for data in random zeros; do
    for label in "no password" "password"; do
        extra=()
        [[ $label == password ]] && extra=(--password-file "$work/password")
        printf '  %-6s %-11s %s\n' "$data" "$label" \
            "$("$bin/qandor-bench" encrypt "$work/key" "$work/$data" "$work/out" --stats "${extra[@]}")"
    done
done

echo
echo "Routines in memory through the scheduler, 8 MiB in 1 MiB buffers (qandor-kernels; threads:0 = every core):"
"$bin/qandor-kernels" --benchmark_min_time=0.2 2>&1 | grep -v '^\*\*\*WARNING'

"$(dirname "$0")/many_files.sh"
