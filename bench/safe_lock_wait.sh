#!/bin/sh
# How long concurrent `quenzel-cli safe add` wait for the safe's lock: N of them
# (default 20) started at once on one new safe. Each one's wait runs from its
# first try at safe.pak.lock to the try that got it, as strace records the flock
# calls. Prints the median and the longest wait, the total wall time and how
# many records landed.
#   bench/safe_lock_wait.sh [build/src/cli/quenzel-cli] [20]
set -eu
cli=$(realpath "${1:-build/src/cli/quenzel-cli}")
count=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'bench' >"$work/key.txt"
mkdir "$work/home"
export QUENZEL_HOME="$work/home"

start=$(date +%s%N)
i=0
while [ "$i" -lt "$count" ]; do
    printf 'pw%s\n' "$i" >"$work/entry$i"
    strace -qq -f -ttt -y -e trace=flock -o "$work/trace$i" \
        "$cli" safe add "record$i" --key-file "$work/key.txt" --entry-password-stdin \
        <"$work/entry$i" >/dev/null 2>"$work/err$i" &
    i=$((i + 1))
done
wait
cat "$work"/err* | grep -v "there was no safe" | sort | uniq -c >&2 || true
end=$(date +%s%N)

landed=$("$cli" safe list --key-file "$work/key.txt" | grep -c '^record' || true)
for trace in "$work"/trace*; do
    grep 'safe.pak.lock>' "$trace" |
        awk '{ if (first == "") first = $2; if ($0 ~ /= 0$/ && got == "") got = $2 }
             END { if (got != "") printf "%.1f\n", (got - first) * 1000 }'
done | sort -n >"$work/waits"
awk -v wall="$(((end - start) / 1000000))" -v landed="$landed" -v count="$count" '
    { w[NR] = $1 }
    END {
        median = NR % 2 ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2
        printf "%d adds: lock wait median %.1f ms, max %.1f ms; wall time %d ms; %d of %d records landed\n",
               NR, median, w[NR], wall, landed, count
    }' "$work/waits"
