#!/usr/bin/env bash
# Exporting the demo library to FLAC (`orvane-player --export`, one file per core) against
# Debian's `flac` encoding the same PCM at the same compression level (5, the default of both),
# as many `flac` processes at once as the export runs files at once, in the same run; the median
# of several runs of each. Prints a table row (see bench/run.sh). The folders it writes are
# removed when it ends.
#   bench/export/run.sh <bench build folder> [runs]
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
runs=${2:-${EXPORT_RUNS:-15}}
log=$build/bench-export.log
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-export-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
command -v flac >/dev/null || { echo "flac is not installed (scripts/install-deps.sh bench)" >&2; exit 1; }

"$build/make-demo-game" "$scratch/game" >"$log"
music=$scratch/game/Music
files=$(find "$music" -iname '*.raw' | wc -l)
bytes=$(find "$music" -iname '*.raw' -printf '%s\n' | awk '{ s += $1 } END { print s }')
cores=$(nproc)
jobs=$(( files < cores ? files : cores ))

now_ms() { date +%s%N | awk '{ printf "%.3f", $1 / 1e6 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours() {
  rm -rf "$scratch/ours"
  "$build/orvane-player" --export "$scratch/ours" "$scratch/game" 2>>"$log"
}
# The same PCM, each file its own flac process, $jobs at a time.
theirs() {
  rm -rf "$scratch/flac"
  mkdir -p "$scratch/flac"
  find "$music" -iname '*.raw' -print0 |
    xargs -0 -P "$jobs" -I{} sh -c 'flac -5 -s -f --force-raw-format --endian=little \
      --sign=signed --channels=2 --bps=16 --sample-rate=22050 -o "$1/$(basename "$2" .raw).flac" "$2"' \
      sh "$scratch/flac" {} 2>>"$log"
}

# One warm-up of each, then the runs taken in turn, so a busy moment of the machine falls on both.
ours
theirs
: >"$scratch/ours.ms"
: >"$scratch/flac.ms"
for _ in $(seq "$runs"); do
  start=$(now_ms); ours; end=$(now_ms)
  awk -v a="$end" -v b="$start" 'BEGIN { print a - b }' >>"$scratch/ours.ms"
  start=$(now_ms); theirs; end=$(now_ms)
  awk -v a="$end" -v b="$start" 'BEGIN { print a - b }' >>"$scratch/flac.ms"
done
cat "$scratch/ours.ms" "$scratch/flac.ms" >>"$log"
ours_ms=$(median <"$scratch/ours.ms")
flac_ms=$(median <"$scratch/flac.ms")

awk -v ours="$ours_ms" -v flac="$flac_ms" -v files="$files" -v mb="$bytes" -v jobs="$jobs" -v runs="$runs" 'BEGIN {
  ratio = ours / flac
  printf "ROW\texport the demo library to FLAC (%d files, %.1f MB, %d at a time, median of %d)\t%.1f ms\tflac -5, %d processes at a time: %.1f ms\t%.2fx\tat most 1.0x: %s\n", files, mb / 1e6, jobs, runs, ours, jobs, flac, ratio, (ratio <= 1.0 ? "met" : "NOT met")
}'
