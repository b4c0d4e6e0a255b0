#!/usr/bin/env bash
# Playback through a private PulseAudio null sink: boundaries of our player against paplay run
# once per track and sox's play with the whole list; CPU, memory and the Stop figure. Prints
# table rows (see bench/run.sh); details in <build>/bench-playback.log.
#   bench/playback/run.sh <bench build folder> [scale]   (scale 1: 20 tracks, about a minute)
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
scale=${2:-${PLAYBACK_SCALE:-1}}
status=0
# SDL and sox (AUDIODRIVER) play through their PulseAudio drivers.
SDL_AUDIODRIVER=pulseaudio AUDIODRIVER=pulseaudio "$build/tests/playback/with_sound_server" \
  pulseaudio "$build/bench/playback/bench_playback" "$scale" "$build/bench-playback.log" ||
  status=$?
if [[ $status -eq 77 ]]; then
  echo "playback: skipped, PulseAudio is not installed" >&2
  exit 0
fi
exit $status
