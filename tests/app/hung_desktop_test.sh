#!/usr/bin/env bash
# A desktop whose services do not answer must not hold the window: the real program on an X
# server of its own (with openbox, as a desktop has a window manager). A session bus address
# naming a listener that accepts and never answers; a real dbus-daemon stopped (SIGSTOP) before
# the player starts and let go (SIGCONT) once the window is up, when the media-key interface
# must join the bus; a PulseAudio server address naming such a listener, where Play must leave
# the window answering and end in the no-device box. Every process is stopped by its PID at the
# end. Exits 77 (skipped) when a tool it needs is missing.
# Usage: hung_desktop_test.sh <orvane-player> <make-demo-game> <silent_listener.py>
set -uo pipefail
readonly SKIP=77
player=$(realpath "$1")
make_demo=$(realpath "$2")
listener=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/test_session.sh"

skip() {
  echo "SKIPPED: $1 (scripts/install-deps.sh installs it)"
  exit $SKIP
}
for tool in Xvfb xdotool openbox dbus-daemon dbus-send; do
  command -v $tool >/dev/null || skip "$tool not found"
done

session_begin hung-desktop
export HOME=$runtime XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
start_xvfb
openbox >"$runtime/openbox.log" 2>&1 &
session_track $!
"$make_demo" "$runtime/game" >/dev/null || exit 1

# Starts the player in the background and sets $player_pid.
start_player() {
  (cd "$runtime/game" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy exec "$player") \
    >"$runtime/player.log" 2>&1 &
  player_pid=$!
  session_track $player_pid
}

# The player's window is mapped: a window of its process with the player's title is viewable.
window_mapped() {
  xdotool search --onlyvisible --pid "$player_pid" --name "^Orvane soundtrack player" \
    >/dev/null 2>&1
}

# Waits up to 10 s (a window maps well within a second) for the window; fails with the log.
expect_window() {
  for _ in $(seq 100); do
    window_mapped && return 0
    kill -0 "$player_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: $1: no window within 10 s"
  cat "$runtime/player.log"
  exit 1
}

stop_player() {
  kill "$player_pid" 2>/dev/null
  wait "$player_pid" 2>/dev/null
}

# Starts the player, waits for its window and sets $window_ms to the time that took.
time_window() {
  local begun=$(date +%s%N)
  start_player
  expect_window "$1"
  window_ms=$((($(date +%s%N) - begun) / 1000000))
  stop_player
}

# 1. A listener that accepts and never answers. The window shows within about a second: at
# most a second later than on this machine, now, without any bus (a busy machine slows both).
DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null time_window "no session bus"  # to warm up
DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null time_window "no session bus"
without_bus=$window_ms
"$listener" "$runtime/silent-bus" &
session_track $!
wait_for "the silent listener" test -S "$runtime/silent-bus" || exit 1
export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/silent-bus
time_window "a session bus that never answers"
echo "a session bus that never answers: the window showed after $window_ms ms" \
  "($without_bus ms without a bus)"
if ((window_ms > without_bus + 1000)); then
  echo "FAIL: the window waited $((window_ms - without_bus)) ms for a bus that never answers"
  cat "$runtime/player.log"
  exit 1
fi

# 2. A real bus, stopped before the player starts; its media-key name comes once it goes on.
dbus-daemon --session --address="unix:path=$runtime/session-bus" --nofork 2>"$runtime/dbus.log" &
bus_pid=$!
session_track $bus_pid
wait_for "the session bus" test -S "$runtime/session-bus" || { cat "$runtime/dbus.log"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/session-bus
kill -STOP $bus_pid
start_player
expect_window "a stopped session bus"
echo "a stopped session bus: the window showed"
kill -CONT $bus_pid
name=org.mpris.MediaPlayer2.orvane_player
status_of() {
  dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=$name \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
    string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null
}
for _ in $(seq 100); do
  [[ $(status_of) == *Stopped* ]] && break
  sleep 0.1
done
if [[ $(status_of) != *Stopped* ]]; then
  echo "FAIL: the media-key interface did not join the bus within 10 s of its answering"
  cat "$runtime/player.log"
  exit 1
fi
echo "once the bus answered, the media-key interface joined it"
# And it is the window's: a Raise through the bus reaches it.
dbus-send --session --print-reply --dest=$name /org/mpris/MediaPlayer2 \
  org.mpris.MediaPlayer2.Raise >/dev/null || { echo "FAIL: Raise was not answered"; exit 1; }
window_mapped || { echo "FAIL: the window went away"; exit 1; }
stop_player

# 3. A sound server that never answers: Play leaves the window answering (Help opens its box at
# once) and ends in the no-device box.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null
"$listener" "$runtime/silent-pulse" &
session_track $!
wait_for "the silent listener" test -S "$runtime/silent-pulse" || exit 1
export PULSE_SERVER=unix:$runtime/silent-pulse
(cd "$runtime/game" && QT_QPA_PLATFORM=xcb exec "$player") >"$runtime/player.log" 2>&1 &
player_pid=$!
session_track $player_pid
expect_window "a sound server that never answers"
window=$(xdotool search --onlyvisible --pid "$player_pid" --name "^Orvane soundtrack player" | head -1)
# Within the window: Play (192, 40; 75 x 25), then Help... (192, 200).
xdotool mousemove --window "$window" 229 52 click 1 mousemove --window "$window" 229 212 click 1
# Waits up to <tenths> tenths of a second for a window of the player titled exactly <title>.
box_shown() {
  for _ in $(seq "$2"); do
    xdotool search --onlyvisible --pid "$player_pid" --name . getwindowname %@ 2>/dev/null |
      grep -qx "$1" && return 0
    sleep 0.1
  done
  return 1
}
box_shown Help 20 || { echo "FAIL: after Play the window did not answer Help within 2 s"; exit 1; }
echo "a sound server that never answers: the window answered at once after Play"
xdotool key --window "$(xdotool search --onlyvisible --pid "$player_pid" --name "^Help$")" Return
# The error box bears the program's name.
box_shown orvane-player 100 ||
  { echo "FAIL: no box saying there is no sound device within 10 s"; cat "$runtime/player.log"; exit 1; }
echo "and the no-device box came"
stop_player
exit 0
