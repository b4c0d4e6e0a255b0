#!/usr/bin/env bash
# Reading play-list files against a bare split of the same bytes at each line feed; prints
# table rows (see bench/run.sh).
#   bench/playlist_file/run.sh <bench build folder>
set -euo pipefail
build=${1:?bench build folder}
csv=$build/bench-playlist_file.csv
"$build/bench/playlist_file/bench_playlist_file" --benchmark_format=csv \
  --benchmark_filter='ManyNames/1048576|OneLongLine/67108864' >"$csv" \
  2>"$build/bench-playlist_file.log" || {
  cat "$build/bench-playlist_file.log" >&2
  exit 1
}
# CSV columns: name, iterations, real_time, cpu_time, time_unit, ...
awk -F, '
  BEGIN { per_ms["ns"] = 1e6; per_ms["us"] = 1e3; per_ms["ms"] = 1; per_ms["s"] = 1e-3 }
  { gsub(/"/, "", $1); ms[$1] = $3 / per_ms[$5] }
  function row(what, ours, base) {
    printf "ROW\t%s\t%.1f ms\tbare split at LF: %.1f ms\t%.2fx\n", what, ms[ours], ms[base],
           ms[ours] / ms[base]
  }
  END {
    row("reading a play list of 1,048,576 names", "BM_ParseManyNames/1048576",
        "BM_SplitManyNames/1048576")
    row("reading a 64 MiB one-line play list", "BM_ParseOneLongLine/67108864",
        "BM_SplitOneLongLine/67108864")
  }
' "$csv"
