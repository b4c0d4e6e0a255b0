#!/usr/bin/env bash
# The whole program as a person meets it: the player (build-bench's orvane-player) on a private
# Xvfb server and a private sound server (PulseAudio's own, then PipeWire's pipewire-pulse), a
# one-minute list added and played through its window by keys, with its caption updated ten
# times a second. Its CPU over a steady 50 s is set against sox's play of the same files in the
# same run, and against a bare Qt window whose 100 ms timer sets a caption of the same shape;
# the sound server's CPU for our stream against sox's. Prints table rows (see bench/run.sh),
# each naming its server; details, with each thread's CPU and switches, in
# <build>/bench-window.log.
#   bench/window/run.sh <bench build folder>
set -euo pipefail
build=$(cd "${1:?bench build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
log=$build/bench-window.log
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-window-XXXXXX")
source "$here/../support/private_x.sh"
cleanup() {
  stop_private_x
  rm -rf "$scratch"
}
trap cleanup EXIT
: >"$log"

for tool in xdotool play parec dbus-run-session; do
  command -v "$tool" >/dev/null || {
    echo "window: '$tool' not found; install the bench group (scripts/install-deps.sh bench)" >&2
    exit 1
  }
done

# One group of 20 three-second tracks, each a tone of its own: a minute of music.
music=$scratch/game/Music/aaa
mkdir -p "$music"
for i in $(seq -w 1 20); do
  sox -n -r 22050 -e signed-integer -b 16 -c 2 -t raw "$music/aaa_$i.raw" \
    synth 3 sine $((300 + 10#$i * 20)) vol 0.3
done

start_private_x "$scratch" "$log"
# On PulseAudio's own server and on PipeWire's pipewire-pulse in turn. The player's MPRIS
# service gets a session bus of its own, as on a desktop; sox plays through its PulseAudio
# driver. The player takes its libpulse backend (SDL_AUDIODRIVER unset).
failed=0
for server in pulseaudio pipewire; do
  name=PulseAudio
  [[ $server == pipewire ]] && name=pipewire-pulse
  echo "== on $name" >>"$log"
  status=0
  env -u SDL_AUDIODRIVER AUDIODRIVER=pulseaudio "$build/tests/playback/with_sound_server" \
    "$server" dbus-run-session -- "$here/measure.sh" "$build" "$scratch" "$name" 2>>"$log" ||
    status=$?
  if [[ $status -eq 77 ]]; then
    echo "window: skipped on $name, it is not installed" >&2
  elif [[ $status -ne 0 ]]; then
    failed=1
    tail -n 20 "$log" >&2
  fi
done
exit $failed
