#!/usr/bin/env bash
# Runs a command against a private PulseAudio server: a null sink at 22,050 Hz (the default sink,
# its monitor the default source), a socket and a runtime folder of its own. The server is
# stopped by its PID when the command ends, whatever happens. Clients see PULSE_SERVER (and the
# server's PID as ORVANE_PULSE_PID); SDL and sox are pointed at their PulseAudio drivers.
# Exits 77 (skipped) when PulseAudio or its tools are not installed.
# Usage: with_private_pulse.sh <command> [args...]
set -uo pipefail
readonly SKIP=77

for tool in pulseaudio parec pactl; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: '$tool' not found; install pulseaudio and pulseaudio-utils (scripts/install-deps.sh)"
    exit $SKIP
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
runtime=$(mktemp -d "${TMPDIR:-/tmp}/orvane-pulse-XXXXXX")
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Everything the server and its clients would look up lives in the runtime folder; clients never
# start a server of their own, and no system D-Bus or session is needed.
export HOME=$runtime XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config
export PULSE_RUNTIME_PATH=$runtime PULSE_STATE_PATH=$runtime/state
printf 'autospawn = no\n' >"$runtime/client.conf"
export PULSE_CLIENTCONFIG=$runtime/client.conf
socket=$runtime/native

pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=no \
  --disallow-exit --log-target=file:"$runtime/server.log" --log-level=error \
  -L "module-null-sink sink_name=orvane_test rate=22050 format=s16le channels=2" \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" &
server_pid=$!
export PULSE_SERVER=unix:$socket ORVANE_PULSE_PID=$server_pid

# A loaded machine may take a while to bring the server up.
for _ in $(seq 600); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "the PulseAudio server ended at start:"
    cat "$runtime/server.log"
    exit 1
  fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "the PulseAudio server did not answer within 60 s:"
  cat "$runtime/server.log"
  exit 1
fi

# Under the sanitizers, libpulse's own inner workings are not ours to report.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/tsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"
export SDL_AUDIODRIVER=pulseaudio AUDIODRIVER=pulseaudio

"$@"
status=$?
if [[ $status -ne 0 && -s $runtime/server.log ]]; then
  echo "--- PulseAudio server log:"
  cat "$runtime/server.log"
fi
exit $status
