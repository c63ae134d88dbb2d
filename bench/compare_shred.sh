#!/usr/bin/env bash
# Wipes a 256 MiB file with quenzel-cli (three passes, each flushed) and with GNU
# shred doing the same durable work (two random passes and a zero pass, each
# flushed), in one run, and prints both times and their ratio.
# Usage: bench/compare_shred.sh [path/to/quenzel-cli]
set -euo pipefail
cli=${1:-build/src/cli/quenzel-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUENZEL_HOME="$work/home"

seconds() {  # command...: elapsed wall time
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

fresh() {
    head -c $((256 << 20)) /dev/urandom > "$work/big.bin"
    sync
}

fresh
q=$(seconds "$cli" wipe --yes "$work/big.bin")
fresh
s=$(seconds shred -n2 -z -u "$work/big.bin")
awk -v q="$q" -v s="$s" 'BEGIN {
    printf "quenzel-cli wipe   %8.3f s\nshred -n2 -z -u    %8.3f s\nratio              %8.2f\n", q, s, q / s }'
