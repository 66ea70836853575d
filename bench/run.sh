#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make bench: qandor-bench as a whole process beside the floor any transform meets (dd bs=1M,
# every byte through user space), cp and openssl enc, on a memory-backed folder: the runs of all
# commands interleaved, so that a change in the machine's load falls on each of them alike; then
# peak memory for a small and a large source, how the encryption's segments merged, the kernels in
# memory, and the many-files rows.
# BENCH_SIZES lists the random sources' sizes in MiB (512 2048), BENCH_RUNS the timed runs per
# command (5; the median is kept). BENCH_BEFORE may name the build folder of another version: its
# qandor-bench then runs in the same rounds (rows "was-enc", "was-dec" ...), so that a change is
# measured against what it changed under the same load.
set -euo pipefail
export LC_NUMERIC=C # a point in the clock's seconds, as awk reads them
cd "$(dirname "$0")/.."
read -r -a sizes <<<"${BENCH_SIZES:-512 2048}"
runs=${BENCH_RUNS:-5}

cmake --preset default >/dev/null
cmake --build --preset default --target qandor-bench qandor-keygen qandor-kernels >/dev/null
bin=$PWD/build

# /dev/shm keeps the disk out of the measurement; it needs room for the sources, a file of zeros,
# the output and the output's temporary file.
base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -1)
need_kb=$((($(printf '+%s' "${sizes[@]}") + sizes[0] + 2 * largest + 64) * 1024))
free_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if ((free_kb < need_kb)); then
    echo "bench: $base has $((free_kb / 1024)) MiB free, $((need_kb / 1024)) MiB needed (set BENCH_SIZES)" >&2
    exit 1
fi
work=$(mktemp -d "$base/qandor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mb=${sizes[0]}
head -c $((mb << 20)) /dev/zero >"$work/zeros"
head -c $((16 << 20)) /dev/urandom >"$work/small"
"$bin/qandor-keygen" "$work/key" >/dev/null
printf '%s' 'Twenty characters!!!' >"$work/password" # 20 characters
key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
iv=f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff

# Every command writes a new file, as a user's first run does: the output is removed, untimed,
# before each run.
names=()
commands=()
add() {
    names+=("$1")
    commands+=("$2")
}
commands_for() { # data name, source
    local data=$1 src=$2 out=$work/out
    add "dd $data" "dd if=$src of=$out bs=1M status=none"
    add "cp $data" "cp $src $out"
    add "encrypt $data" "$bin/qandor-bench encrypt $work/key $src $out"
    add "encrypt+pw $data" "$bin/qandor-bench encrypt $work/key $src $out --password-file $work/password"
    add "decrypt $data" "$bin/qandor-bench decrypt $work/key $src $out"
    add "decrypt+pw $data" "$bin/qandor-bench decrypt $work/key $src $out --password-file $work/password"
    if [[ -n ${BENCH_BEFORE:-} ]]; then
        local was=$BENCH_BEFORE/qandor-bench
        add "was-enc $data" "$was encrypt $work/key $src $out"
        add "was-enc+pw $data" "$was encrypt $work/key $src $out --password-file $work/password"
        add "was-dec $data" "$was decrypt $work/key $src $out"
        add "was-dec+pw $data" "$was decrypt $work/key $src $out --password-file $work/password"
    fi
    add "openssl $data" "openssl enc -aes-256-ctr -K $key -iv $iv -in $src -out $out"
}

# One line per run: name, wall seconds (the shell's clock in microseconds), user and system
# seconds.
time_all() {
    local round i start end cpu
    for ((round = 0; round <= runs; ++round)); do # round 0 warms the caches up and is not kept
        for i in "${!names[@]}"; do
            rm -f "$work/out"
            start=$EPOCHREALTIME
            # shellcheck disable=SC2086 # the command line is split on purpose
            cpu=$(/usr/bin/time -f '%U %S' ${commands[$i]} 2>&1 >/dev/null | tail -1)
            end=$EPOCHREALTIME
            ((round == 0)) || echo "${names[$i]} $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $cpu"
        done
    done
}

# Medians of wall time (and of user and system time), with the ratios to dd, cp and openssl on the
# same data.
report() {
    awk '
        { key = $1 " " $2; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
          wall[key] = wall[key] " " $3; user[key] = user[key] " " $4; sys[key] = sys[key] " " $5 }
        function median(list,    v, k, i, j, t) {
            k = split(list, v, " ")
            for (i = 2; i <= k; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
        }
        END {
            for (i = 1; i <= n; ++i) {
                split(order[i], part, " ")
                m[order[i]] = median(wall[order[i]])
                if (part[1] == "dd" || part[1] == "cp" || part[1] == "openssl") base[part[1] " " part[2]] = m[order[i]]
            }
            printf "| %-11s | %-10s | %8s | %5s | %5s | %9s | %6s | %6s |\n", "command", "data", "median s",
                "x dd", "x cp", "x openssl", "user s", "sys s"
            printf "|-------------|------------|----------|-------|-------|-----------|--------|--------|\n"
            for (i = 1; i <= n; ++i) {
                k = order[i]; split(k, part, " ")
                printf "| %-11s | %-10s | %8.3f | %5.2f | %5.2f | %9.2f | %6.2f | %6.2f |\n", part[1], part[2],
                    m[k], m[k] / base["dd " part[2]], m[k] / base["cp " part[2]],
                    m[k] / base["openssl " part[2]], median(user[k]), median(sys[k])
            }
        }'
}

for size in "${sizes[@]}"; do
    head -c $((size << 20)) /dev/urandom >"$work/random-$size"
    commands_for "random-$size" "$work/random-$size"
done
commands_for "zeros-$mb" "$work/zeros"
time_all >"$work/times.txt"

echo
echo "Qandor benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), $(uname -sr)"
echo "Sources in $base (random, and zeros; sizes in MiB); whole processes writing new files;"
echo "medians of $runs runs, every command's runs interleaved, after one warm-up round"
echo
report <"$work/times.txt"

echo
echo "Peak resident memory of qandor-bench (/usr/bin/time -v), 20-character password:"
for src in small "random-$largest"; do
    size=$(($(stat -c %s "$work/$src") >> 20))
    for direction in encrypt decrypt; do
        kb=$(/usr/bin/time -v "$bin/qandor-bench" "$direction" "$work/key" "$work/$src" "$work/out" \
            --password-file "$work/password" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { print $2 }')
        printf '  %-7s %5d MiB source: %6.1f MiB\n' "$direction" "$size" "$(echo "$kb" | awk '{ print $1 / 1024 }')"
    done
done

echo
echo "Encryption's segments (qandor-bench --stats):"
for data in "random-$mb" zeros; do
    for label in "no password" "password"; do
        extra=()
        [[ $label == password ]] && extra=(--password-file "$work/password")
        printf '  %-10s %-11s %s\n' "$data" "$label" \
            "$("$bin/qandor-bench" encrypt "$work/key" "$work/$data" "$work/out" --stats "${extra[@]}")"
    done
done

echo
echo "Routines in memory through the scheduler, 8 MiB in 1 MiB buffers (qandor-kernels; threads:0 = every core):"
"$bin/qandor-kernels" --benchmark_min_time=0.2 2>&1 | grep -v '^\*\*\*WARNING'

"$(dirname "$0")/many_files.sh"
