#!/usr/bin/env bash
# What a big library adds to start-up: the player's first paint on a game folder of 50,000 track
# files in 250 groups, less its first paint on the demo folder, against `find Music -iname
# '*.raw'` over the same 50,000 files, on a private Xvfb server; prints a table row (see
# bench/run.sh). The generated folders are removed when it ends.
#   bench/big_library/run.sh <bench build folder> [runs]
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
runs=${2:-${STARTUP_RUNS:-10}}
log=$build/bench-big_library.log
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-big-XXXXXX")
source "$(dirname "$0")/../support/private_x.sh"
cleanup() {
  stop_private_x
  rm -rf "$scratch"
}
trap cleanup EXIT

"$build/make-demo-game" "$scratch/small" >"$log"
python3 - "$scratch/big/Music" <<'MAKE'
import os, sys
root = sys.argv[1]
for g in range(250):
    group = "g%02x" % g
    os.makedirs(os.path.join(root, group))
    for t in range(200):
        open(os.path.join(root, group, "%s_%03d.raw" % (group, t)), "wb").close()
MAKE

start_private_x "$scratch" "$log"
export SDL_AUDIODRIVER=dummy

# The player's median first paint on a game folder, from the start-up watcher's runs.
painted() {
  "$build/bench/startup/bench_startup_watch" "$runs" "$1" "$build/orvane-player" \
    "$build/bench/startup/bench_minimal_window" 2>"$scratch/watch.log" >/dev/null || {
    cat "$scratch/watch.log" >&2
    exit 1
  }
  cat "$scratch/watch.log" >>"$log"
  grep -v warm-up "$scratch/watch.log" | sed -n 's/.*player shown [0-9.]* ms, painted \([0-9.]*\) ms.*/\1/p' |
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
small=$(painted "$scratch/small")
big=$(painted "$scratch/big")

# find, the same number of times, median in ms.
(cd "$scratch/big" && find Music -iname '*.raw' >/dev/null)
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  (cd "$scratch/big" && find Music -iname '*.raw' >/dev/null)
  echo $(( ($(date +%s%N) - start) / 1000 ))
done | sort -g | awk '{ v[NR] = $1 / 1000 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' >"$scratch/find"
find_ms=$(cat "$scratch/find")

awk -v small="$small" -v big="$big" -v find="$find_ms" 'BEGIN {
  extra = big - small; ratio = extra / find
  printf "ROW\tstart-up, 50,000 track files in 250 groups: first paint beyond the demo folder'\''s (%.1f ms against %.1f ms)\t%.1f ms\tfind Music -iname '\''*.raw'\'': %.1f ms\t%.2fx\tat most 0.75x: %s\n", big, small, extra, find, ratio, (ratio <= 0.75 ? "met" : "NOT met")
}'
