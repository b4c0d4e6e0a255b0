#!/usr/bin/env bash
# Start-up to the window shown, the player in a demo game folder against a minimal Qt Widgets
# window, both on a private Xvfb server; prints a table row (see bench/run.sh).
#   bench/startup/run.sh <bench build folder> [runs]
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
runs=${2:-${STARTUP_RUNS:-10}}
log=$build/bench-startup.log
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-startup-XXXXXX")
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

"$build/make-demo-game" "$scratch/game" >"$log"
# -displayfd picks a free display number and writes it once the server is ready.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >>"$log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.05; done
[[ -s $scratch/display ]] || { echo "Xvfb did not start" >&2; cat "$log" >&2; exit 1; }
export DISPLAY=:$(cat "$scratch/display")
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR=$scratch/runtime
# The player opens its sound device at start; SDL's dummy driver keeps the run free of any sound
# server (SDL_AUDIODRIVER=none: no device at all, to see what opening the device costs).
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
"$build/bench/startup/bench_startup_watch" "$runs" "$scratch/game" "$build/orvane-player" \
  "$build/bench/startup/bench_minimal_window" 2>>"$log" || {
  cat "$log" >&2
  exit 1
}
