#!/usr/bin/env bash
# Start-up to the window shown, the player in a demo game folder against a minimal Qt Widgets
# window, both on a private Xvfb server; prints a table row (see bench/run.sh).
#   bench/startup/run.sh <bench build folder> [runs]
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
runs=${2:-${STARTUP_RUNS:-10}}
log=$build/bench-startup.log
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-startup-XXXXXX")
source "$(dirname "$0")/../support/private_x.sh"
cleanup() {
  stop_private_x
  rm -rf "$scratch"
}
trap cleanup EXIT

"$build/make-demo-game" "$scratch/game" >"$log"
start_private_x "$scratch" "$log"
# The player opens its sound device once it has painted; SDL's dummy driver keeps the run free of any sound
# server (SDL_AUDIODRIVER=none: no device at all, to see what opening the device costs).
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
"$build/bench/startup/bench_startup_watch" "$runs" "$scratch/game" "$build/orvane-player" \
  "$build/bench/startup/bench_minimal_window" 2>>"$log" || {
  cat "$log" >&2
  exit 1
}
