#!/usr/bin/env bash
# `make bench`: builds the benchmarks (Release) and runs every bench/<name>/run.sh, then prints
# one table of the figures, each set against the tool or size it is measured by, side by side in
# the same run. Nothing here is a test: the figures are never asserted.
#
# Each bench/<name>/run.sh gets the bench build folder as its argument and prints its rows as
#   ROW <tab> what is measured <tab> ours <tab> what it is set against <tab> ratio [<tab> goal]
# (the goal, where the row has one, with whether this run met it); anything else it prints is
# shown as it comes. Details go to build-bench/bench-<name>.log.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

cmake --preset bench >/dev/null || exit 1
cmake --build --preset bench -j "$jobs" >build-bench.log 2>&1 || {
  tail -n 40 build-bench.log >&2
  exit 1
}
rm -f build-bench.log
build=$PWD/build-bench

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
failed=0
for script in bench/*/run.sh; do
  name=$(basename "$(dirname "$script")")
  echo "== $name" >&2
  if ! output=$("$script" "$build"); then
    failed=1
    printf 'ROW\t%s\tFAILED (see above)\t\t\n' "$name" >>"$rows"
  fi
  printf '%s\n' "$output" | grep -v $'^ROW\t' >&2 || true
  printf '%s\n' "$output" | grep $'^ROW\t' >>"$rows" || true
done

echo
awk -F'\t' '
  { what[NR] = $2; ours[NR] = $3; against[NR] = $4; ratio[NR] = $5; goal[NR] = $6
    if (length($2) > w1) w1 = length($2)
    if (length($3) > w2) w2 = length($3)
    if (length($4) > w3) w3 = length($4)
    if (length($6) > w4) w4 = length($6) }
  END {
    if (w1 < 9) w1 = 9; if (w2 < 4) w2 = 4; if (w3 < 10) w3 = 10; if (w4 < 4) w4 = 4
    fmt = "| %-" w1 "s | %" w2 "s | %-" w3 "s | %7s | %-" w4 "s |\n"
    printf fmt, "benchmark", "ours", "against", "ratio", "goal"
    printf "|%s|%s|%s|%s|%s|\n", dashes(w1 + 2), dashes(w2 + 2), dashes(w3 + 2), dashes(9),
           dashes(w4 + 2)
    for (i = 1; i <= NR; i++) printf fmt, what[i], ours[i], against[i], ratio[i], goal[i]
  }
  function dashes(n,   s) { s = ""; while (n-- > 0) s = s "-"; return s }
' "$rows"
echo "ratio: ours divided by what it is set against (below 1 means ours is faster or smaller)."
echo "goal: what the figure should be, and whether this run met it."
exit $failed
