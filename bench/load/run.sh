#!/usr/bin/env bash
# Playback with every CPU busy: one busy loop per CPU this may use (nproc: taskset's mask is
# honoured), at the player's nice level, while our player and then sox's play play the same list
# through a private PulseAudio, and then through PipeWire's pipewire-pulse. Prints table rows (see
# bench/run.sh); details in <build>/bench-load-<server>.log.
#   bench/load/run.sh <bench build folder> [minutes]   (3: about 190 tracks)
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
minutes=${2:-${LOAD_MINUTES:-3}}
loops=$(nproc)
status=0
# Our player takes its default backend (libpulse; the benchmark leaves SDL_AUDIODRIVER unset for
# it); sox plays through its PulseAudio driver.
for server in pulseaudio pipewire; do
  code=0
  AUDIODRIVER=pulseaudio "$build/tests/playback/with_sound_server" "$server" \
    "$build/bench/load/bench_load" "$loops" "$minutes" "$server" \
    "$build/bench-load-$server.log" || code=$?
  if [[ $code -eq 77 ]]; then
    echo "load: $server skipped, it is not installed" >&2
  elif [[ $code -ne 0 ]]; then
    status=$code
  fi
done
exit $status
