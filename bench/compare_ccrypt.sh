#!/usr/bin/env bash
# Enciphers and deciphers a tree of 10,000 files of 4 KiB in 100 folders with
# quenzel-cli (one worker, then the default) and with ccrypt (the peer), in one
# run, and prints files per second, then the floor the per-file key schedule
# sets on this machine (its cores over one schedule's CPU time).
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
if [ -x "$crypto_bench" ]; then
    us=$("$crypto_bench" --benchmark_filter=PerFileSetup --benchmark_format=csv 2>/dev/null |
         awk -F, '/PerFileSetup/ { print $4 }')
    awk -v us="$us" -v cores="$(nproc)" 'BEGIN { printf "%-28s %8.1f us %8.0f files/s\n", "key-schedule floor", us, cores * 1e6 / us }'
fi
