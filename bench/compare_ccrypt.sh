#!/usr/bin/env bash
# Enciphers and deciphers a tree of 10,000 files of 4 KiB in 100 folders with
# quenzel-cli (one worker, then the default) and with ccrypt (the peer), runs
# times over (5 unless RUNS says otherwise), and prints the median files per
# second of each, then the floors of this machine: the cipher's per-file work
# over its cores, and the disk's flushed small-file rate on as many threads as
# the batch and on one. Each timed run starts after a sync, so that none pays
# for what an earlier one left unwritten.
# Two trees, one after the other: "unique", every name apart (d1-f1 ...), so
# that each file needs a key schedule of its own; and "repeated", f1..f100 in
# every folder, as trees often repeat names, where files of one name share their
# schedule. NAMES=unique or NAMES=repeated runs that one alone.
# Usage: [RUNS=N] [NAMES=unique|repeated] bench/compare_ccrypt.sh [path/to/quenzel-cli] [path/to/quenzel_bench_crypto]
# (needs: apt-get install ccrypt)
set -euo pipefail
cli=${1:-build/src/cli/quenzel-cli}
crypto_bench=${2:-$(dirname "$cli")/../../bench/quenzel_bench_crypto}
runs=${RUNS:-5}
case ${NAMES:-both} in
    both) kinds=(unique repeated) ;;
    unique | repeated) kinds=("$NAMES") ;;
    *) echo "NAMES is unique or repeated, not \"$NAMES\""; exit 1 ;;
esac
command -v ccrypt >/dev/null || { echo "ccrypt is not installed (apt-get install ccrypt)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'bench-password' > "$work/key.txt"

make_tree() {  # names
    local names=$1
    rm -rf "$work/tree" "$work"/*.rates
    for d in $(seq 1 100); do
        mkdir -p "$work/tree/d$d"
        local prefix=""
        [ "$names" = unique ] && prefix="d$d-"
        for f in $(seq 1 100); do head -c 4096 /dev/urandom > "$work/tree/d$d/${prefix}f$f"; done
    done
    sync
}

# Appends one run's files per second to $work/<label>.
rate() {  # label, command...
    local label=$1; shift
    local start end
    sync
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f\n", 10000 / (e - s) }' >> "$work/$label.rates"
}

median() {  # label
    sort -n "$work/$1.rates" | awk -v l="$1" '{ r[NR] = $1 } END { printf "%-28s %8.0f files/s (median of %d:", l, r[int((NR + 1) / 2)], NR; for (i = 1; i <= NR; ++i) printf " %d", r[i]; print ")" }'
}

labels=("quenzel-cli encipher -j 1" "quenzel-cli decipher -j 1" "quenzel-cli encipher"
        "quenzel-cli decipher" "ccrypt -e -r" "ccrypt -d -r")
for names in "${kinds[@]}"; do
    make_tree "$names"
    echo "names: $names"
    for _ in $(seq 1 "$runs"); do
        rate "${labels[0]}" "$cli" encipher --jobs 1 --key-file "$work/key.txt" "$work/tree"
        rate "${labels[1]}" "$cli" decipher --jobs 1 --key-file "$work/key.txt" "$work/tree"
        rate "${labels[2]}" "$cli" encipher --key-file "$work/key.txt" "$work/tree"
        rate "${labels[3]}" "$cli" decipher --key-file "$work/key.txt" "$work/tree"
        rate "${labels[4]}" ccrypt -e -r -K bench-password "$work/tree"
        rate "${labels[5]}" ccrypt -d -r -K bench-password "$work/tree"
    done
    for label in "${labels[@]}"; do
        median "$label"
    done
done
# The floors a durable batch cannot pass on this machine: the per-file cipher
# work (key schedules side by side, as a batch makes them for files of different
# names) over every core, and the disk's own rate for overwriting and flushing
# each file; then both on the same cores: the cipher's CPU and the CPU the
# disk's own work takes per file. One worker flushes one file at a time: the
# disk's rate on one thread bounds it.
cipher_us=""
if [ -x "$crypto_bench" ]; then
    sync  # what ccrypt left unwritten would take cores from the measurement
    per_core=$("$crypto_bench" --benchmark_filter='PerFile4KiBSideBySide/6$' --benchmark_format=csv 2>/dev/null |
               awk -F, '/SideBySide/ { print $7 }')
    cipher_us=$(awk -v r="$per_core" 'BEGIN { print 1e6 / r }')
    awk -v r="$per_core" -v cores="$(nproc)" 'BEGIN { printf "%-28s %8.1f us %8.0f files/s\n", "cipher floor, names apart", 1e6 / r, cores * r }'
fi
disk_floor=$(dirname "$crypto_bench")/quenzel_disk_floor
if [ -x "$disk_floor" ]; then
    sync
    floor=$("$disk_floor" "$work/tree" 0 "$runs")  # 0: as many threads as the batch runs
    echo "$floor"
    sync
    "$disk_floor" "$work/tree" 1 "$runs" | sed -n 1p  # the rate on one thread, as one worker flushes
    disk_us=$(awk '/CPU per file/ { print $(NF - 1) }' <<< "$floor")
    if [ -n "$cipher_us" ]; then
        awk -v c="$cipher_us" -v d="$disk_us" -v cores="$(nproc)" 'BEGIN { printf "%-28s %8.1f us %8.0f files/s\n", "cipher + disk CPU, apart", c + d, cores * 1e6 / (c + d) }'
    fi
fi
