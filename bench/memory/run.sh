#!/usr/bin/env bash
# Peak memory while playing a list of 10 MB tracks, against two tracks' size; the memory a long
# list or a large track holds while loading and after Clear list. Prints table rows (see
# bench/run.sh).
#   bench/memory/run.sh <bench build folder>
set -euo pipefail
build=${1:?bench build folder}
log=$build/bench-memory.log
: >"$log"
# SDL's disk driver, writing to /dev/null as fast as the feeder can queue.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0
for bench in bench_memory bench_list_memory; do
  "$build/bench/memory/$bench" 2>>"$log" || {
    cat "$log" >&2
    exit 1
  }
done
