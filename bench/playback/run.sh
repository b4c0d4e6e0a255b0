#!/usr/bin/env bash
# Playback through a private sound server's null sink, once on PulseAudio's own server and once
# on PipeWire (with pipewire-pulse): boundaries of our player against paplay run once per track
# and sox's play with the whole list; CPU, memory and the Stop figure. Prints table rows (see
# bench/run.sh), each naming its server; details in <build>/bench-playback-<server>.log.
#   bench/playback/run.sh <bench build folder> [scale]   (scale 1: 66 tracks, about a minute)
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
scale=${2:-${PLAYBACK_SCALE:-1}}
failed=0
# sox plays through its PulseAudio driver (AUDIODRIVER) on both; SDL's driver is chosen per
# backend by the benchmark itself.
for server in pulseaudio pipewire; do
  status=0
  AUDIODRIVER=pulseaudio "$build/tests/playback/with_sound_server" "$server" \
    "$build/bench/playback/bench_playback" "$scale" "$build/bench-playback-$server.log" ||
    status=$?
  if [[ $status -eq 77 ]]; then
    echo "playback: skipped on $server, it is not installed" >&2
  elif [[ $status -ne 0 ]]; then
    failed=1
  fi
done
exit $failed
