#!/usr/bin/env bash
# A 199 MB list loaded through the window and cleared, against the engine's own reading and
# locating of it and against its size. Prints table rows (see bench/run.sh); details in
# <build>/bench-window-list.log.
#   bench/window_list/run.sh <bench build folder>
set -euo pipefail
build=${1:?bench build folder}
log=$build/bench-window-list.log
env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orvane-bench-no-bus \
  "$build/bench/window_list/bench_window_list" 2>"$log" || {
  cat "$log" >&2
  exit 1
}
