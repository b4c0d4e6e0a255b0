#!/usr/bin/env bash
# Runs the Windows sound test under Wine against a private PulseAudio server (the Linux build's
# with_sound_server starts it, and points Wine's PulseAudio driver at it), recording the null
# sink's monitor with parec into the file the test reads (ORVANE_RECORDING, by Wine's Z: drive).
# Exits 77 (skipped), saying why, when the Linux build's with_sound_server is not there.
#   winmm_sound_test.sh <with_sound_server> <wine-run.sh> <wine prefix> <test.exe> [args...]
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
  with_sound_server=$1
  shift
  if [[ ! -x $with_sound_server ]]; then
    echo "SKIPPED: $with_sound_server is missing (make test builds the Linux tests first)"
    exit 77
  fi
  exec "$with_sound_server" pulseaudio "$0" --inside "$@"
fi
shift
wine_run=$1
shift

folder=$(mktemp -d "${TMPDIR:-/tmp}/orvane-winmm-XXXXXX")
recorder=
finish() {
  [[ -n $recorder ]] && kill -INT "$recorder" 2>/dev/null && wait "$recorder" 2>/dev/null
  rm -rf "$folder"
}
trap finish EXIT

parec --device=@DEFAULT_MONITOR@ --format=s16le --rate=22050 --channels=2 --latency-msec=10 \
  >"$folder/monitor.raw" &
recorder=$!
for _ in $(seq 300); do
  [[ -s $folder/monitor.raw ]] && break
  kill -0 "$recorder" 2>/dev/null || { echo "parec ended before recording"; exit 1; }
  sleep 0.1
done
[[ -s $folder/monitor.raw ]] || { echo "parec recorded nothing in 30 s"; exit 1; }

status=0
ORVANE_RECORDING="Z:$folder/monitor.raw" "$wine_run" "$@" || status=$?
exit $status
