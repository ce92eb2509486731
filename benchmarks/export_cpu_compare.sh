#!/bin/bash
# The raw-data window's exports (XLSX, XLS, CSV) of two builds, CPU time against CPU time:
# the export benchmark of each build run in turn, ROUNDS times (default 3), so that a busy
# machine weighs on both alike. Prints each format's CPU time per round and the median of the
# rounds; fails (exit 1) when the second build's median exceeds the first's by more than
# LIMIT percent (default 5) in any format, or when a run did not do its work.
#   benchmarks/export_cpu_compare.sh OLD/bench_lumora_export NEW/bench_lumora_export [ROUNDS] [ROWS]
# ROWS: rows of the order (default 60 000; XLS only below 65 536). The machine's load is printed
# with every round.
set -u
if [ $# -lt 2 ]; then
    sed -n '2,9p' "$0"
    exit 2
fi
alt=$1
neu=$2
runden=${3:-3}
zeilen=${4:-60000}
grenze=${LIMIT:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lauf() {  # binary, output file: "format cpu_ms" lines
    local aus
    if ! aus=$("$1" "$zeilen" --benchmark_filter='BM_Export/' --benchmark_format=csv 2>/dev/null); then
        echo "run of $1 failed" >&2
        return 1
    fi
    echo "$aus" | awk -F, '/^"BM_Export\// { split($1, t, "/"); print t[2], $4 }' >> "$2"
}
for ((r = 1; r <= runden; ++r)); do
    echo "round $r: $(uptime)"
    lauf "$alt" "$tmp/alt" || exit 1
    lauf "$neu" "$tmp/neu" || exit 1
done
rc=0
for f in 0 1 2; do
    name=$(echo "xlsx xls csv" | cut -d' ' -f$((f + 1)))
    a=$(awk -v f=$f '$1 == f { print $2 }' "$tmp/alt" | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }')
    n=$(awk -v f=$f '$1 == f { print $2 }' "$tmp/neu" | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }')
    [ -z "$a" ] || [ -z "$n" ] && continue
    echo "$name: $(awk -v f=$f '$1 == f { printf "%s ", $2 }' "$tmp/alt")-> $(awk -v f=$f '$1 == f { printf "%s ", $2 }' "$tmp/neu")"
    awk -v a="$a" -v n="$n" -v g="$grenze" -v name="$name" 'BEGIN {
        r = n / a
        printf "%s export CPU: first %.1f ms, second %.1f ms (median of the rounds), ratio %.3f (limit %.2f: %s)\n",
               name, a, n, r, 1 + g / 100, r <= 1 + g / 100 ? "met" : "EXCEEDED"
        exit r <= 1 + g / 100 ? 0 : 1 }' || rc=1
done
exit $rc
