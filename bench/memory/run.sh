#!/usr/bin/env bash
# Peak memory while playing a list of 10 MB tracks, against two tracks' size; prints a table
# row (see bench/run.sh).
#   bench/memory/run.sh <bench build folder>
set -euo pipefail
build=${1:?bench build folder}
# SDL's disk driver, writing to /dev/null as fast as the feeder can queue.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0
"$build/bench/memory/bench_memory" 2>"$build/bench-memory.log" || {
  cat "$build/bench-memory.log" >&2
  exit 1
}
