#!/usr/bin/env bash
# Enciphers and deciphers a tree of 10,000 files of 4 KiB in 100 folders with
# quenzel-cli (one worker, then the default) and with ccrypt (the peer), in one
# run, and prints files per second, then the floors of this machine: the
# cipher's per-file work over its cores, and the disk's flushed small-file rate.
# Usage: bench/compare_ccrypt.sh [path/to/quenzel-cli] [path/to/quenzel_bench_crypto]
# (needs: apt-get install ccrypt)
set -euo pipefail
cli=${1:-build/src/cli/quenzel-cli}
crypto_bench=${2:-$(dirname "$cli")/../../bench/quenzel_bench_crypto}
command -v ccrypt >/dev/null || { echo "ccrypt is not installed (apt-get install ccrypt)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'bench-password' > "$work/key.txt"

make_tree() {
    rm -rf "$work/tree"
    for d in $(seq 1 100); do
        mkdir -p "$work/tree/d$d"
        for f in $(seq 1 100); do head -c 4096 /dev/urandom > "$work/tree/d$d/f$f"; done
    done
    sync
}

rate() {  # label, command...
    local label=$1; shift
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v l="$label" -v s="$start" -v e="$end" 'BEGIN { printf "%-28s %8.2f s %8.0f files/s\n", l, e - s, 10000 / (e - s) }'
}

make_tree
rate "quenzel-cli encipher -j 1" "$cli" encipher --jobs 1 --key-file "$work/key.txt" "$work/tree"
rate "quenzel-cli decipher -j 1" "$cli" decipher --jobs 1 --key-file "$work/key.txt" "$work/tree"
rate "quenzel-cli encipher" "$cli" encipher --key-file "$work/key.txt" "$work/tree"
rate "quenzel-cli decipher" "$cli" decipher --key-file "$work/key.txt" "$work/tree"
rate "ccrypt -e -r" ccrypt -e -r -K bench-password "$work/tree"
rate "ccrypt -d -r" ccrypt -d -r -K bench-password "$work/tree"
# The floors a durable batch cannot pass on this machine: the per-file cipher
# work (key schedules side by side, as a batch makes them) over every core, and
# the disk's own rate for overwriting and flushing each file.
if [ -x "$crypto_bench" ]; then
    per_core=$("$crypto_bench" --benchmark_filter='PerFile4KiBSideBySide/3$' --benchmark_format=csv 2>/dev/null |
               awk -F, '/SideBySide/ { print $7 }')
    awk -v r="$per_core" -v cores="$(nproc)" 'BEGIN { printf "%-28s %8.1f us %8.0f files/s\n", "cipher floor (all cores)", 1e6 / r, cores * r }'
fi
disk_floor=$(dirname "$crypto_bench")/quenzel_disk_floor
if [ -x "$disk_floor" ]; then
    "$disk_floor" "$work/tree" 0 3  # 0: as many threads as the batch runs
fi
