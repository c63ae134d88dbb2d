#!/bin/sh
# Wall time and peak memory of `quenzel-cli safe import` of N CSV rows (default
# 10,000) into a new safe, then of `safe list` and `safe add` on that safe, each
# run 3 times; prints every run and the median, as /usr/bin/time -v reports them.
#   bench/safe_cli_figures.sh [build/src/cli/quenzel-cli] [10000]
set -eu
cli=$(realpath "${1:-build/src/cli/quenzel-cli}")
rows=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'bench' >"$work/key.txt"
printf 'pw\n' >"$work/entry"

# A browser's export: title, link, login, password, for every third row a note.
awk -v rows="$rows" 'BEGIN {
    srand(7);
    print "name,url,username,password,note";
    for (i = 0; i < rows; i++) {
        note = "";
        if (i % 3 == 0) {
            for (j = 0; j < 40 + i % 200; j++) note = note sprintf("%c", 97 + int(rand() * 26));
        }
        printf "\"Site %d\",https://site%d.example/login,user%d,%x%x,\"%s\"\n", i, i, i,
            int(rand() * 2^31), int(rand() * 2^31), note;
    }
}' >"$work/rows.csv"

# run NAME HOME COMMAND...: one timed run; prints "NAME wall-seconds maxKiB cpu-seconds"
# (user and system: on a machine shared with other work the wall time overstates).
run() {
    name=$1 home=$2
    shift 2
    QUENZEL_HOME=$home /usr/bin/time -v -o "$work/time" "$@" <"$work/entry" >/dev/null 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
    awk -v name="$name" '
        /Elapsed \(wall clock\)/ { n = split($NF, t, ":"); s = t[n] + 60 * t[n - 1] + (n > 2 ? 3600 * t[1] : 0) }
        /Maximum resident set size/ { kb = $NF }
        /User time|System time/ { cpu += $NF }
        END { printf "%s %.2f %d %.2f\n", name, s, kb, cpu }' "$work/time"
}

{
    for i in 1 2 3; do
        rm -rf "$work/home$i" && mkdir "$work/home$i"
        run import "$work/home$i" "$cli" safe import --key-file "$work/key.txt" "$work/rows.csv"
    done
    for i in 1 2 3; do
        run list "$work/home1" "$cli" safe list --key-file "$work/key.txt"
    done
    for i in 1 2 3; do
        run add "$work/home1" "$cli" safe add "added $i" --key-file "$work/key.txt" \
            --entry-password-stdin
    done
} | tee "$work/runs"
echo "median (wall seconds, peak KiB, cpu seconds):"
for name in import list add; do
    grep "^$name " "$work/runs" | sort -k2 -n | sed -n 2p | awk '{ printf "  %s %s s, ", $1, $2 }'
    grep "^$name " "$work/runs" | sort -k3 -n | sed -n 2p | awk '{ printf "%d KiB, ", $3 }'
    grep "^$name " "$work/runs" | sort -k4 -n | sed -n 2p | awk '{ printf "%s s cpu\n", $4 }'
done
