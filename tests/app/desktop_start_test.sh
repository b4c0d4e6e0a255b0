#!/usr/bin/env bash
# The real player started as a desktop starts it, on an X server and a session bus of its own:
#  - its window's WM_CLASS is the desktop entry's StartupWMClass, and it carries an icon;
#  - --find-game (the menu's start) asks for the game folder when none is remembered, remembers
#    the choice under XDG_CONFIG_HOME, starts on it without asking the next time, and falls back
#    on the current folder, with the warning, when the question is cancelled;
#  - a second start on the same game folder raises the first player's window and ends with 0,
#    while a start on another folder, or any start without a session bus, opens a second player,
#    apart from the first where the bus tells of it;
#  - with no bus address set, the bus at $XDG_RUNTIME_DIR/bus is joined, media keys and all.
# Every process is started and stopped by its PID. Exits 77 (skipped) when a tool is missing.
# Usage: desktop_start_test.sh <orvane-player> <make-demo-game> <desktop entry>
set -uo pipefail
player=$(realpath "$1")
make_demo=$(realpath "$2")
entry=$(realpath "$3")
source "$(dirname "$0")/../support/test_session.sh"
for tool in Xvfb xdotool xprop dbus-daemon dbus-send dbus-monitor sha1sum; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: '$tool' not found (scripts/install-deps.sh)"; exit 77; }
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

session_begin desktop
start_xvfb
dbus-daemon --session --nofork --address="unix:path=$runtime/bus" --print-address=3 \
  3>"$runtime/bus.address" 2>"$runtime/bus.log" &
session_track $!
wait_for "dbus-daemon" test -s "$runtime/bus.address" || exit 1
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$runtime/bus.address")
export XDG_CONFIG_HOME=$runtime/config HOME=$runtime/home QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
mkdir -p "$HOME"
remembered=$XDG_CONFIG_HOME/orvane-player/game-folder
"$make_demo" "$runtime/game" >/dev/null || exit 1
"$make_demo" "$runtime/other game" >/dev/null || exit 1
game=$(realpath "$runtime/game")
other=$(realpath "$runtime/other game")

# The name a player holds on the bus for its game folder.
game_name() {
  echo "org.orvane_player.Player.Game.g$(printf '%s' "$1" | sha1sum | cut -d' ' -f1)"
}
bus_names() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null
}
holds_name() { bus_names | grep -q "\"$1\""; }
remembers() { [[ $(cat "$remembered" 2>/dev/null) == "$1" ]]; }
window_named() { xdotool search --name "$1" 2>/dev/null | head -n 1; }
has_window() { [[ -n $(window_named "$1") ]]; }
players_shown() { [[ $(xdotool search --name '^Orvane soundtrack player: ' | wc -l) -eq $1 ]]; }

# start <log name> <folder to start in> [arguments...]: the player in the background; $started
# is its PID.
start() {
  local log=$1 folder=$2
  shift 2
  (cd "$folder" && exec "$player" "$@") >"$runtime/$log.log" 2>&1 &
  started=$!
  session_track $started
}
stop() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# The window belongs to the desktop entry.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
start plain "$game"
first=$started
wait_for "the player's window" has_window '^Orvane soundtrack player: ' || exit 1
window=$(window_named '^Orvane soundtrack player: ')
[[ -n $wm_class &&
  $(xprop -id "$window" WM_CLASS) == "WM_CLASS(STRING) = \"orvane-player\", \"$wm_class\"" ]] ||
  fail "WM_CLASS is not the entry's StartupWMClass '$wm_class': $(xprop -id "$window" WM_CLASS)"
# The icon comes once the window has been drawn.
has_icon() { [[ $(xprop -id "$window" _NET_WM_ICON) == *"Icon (48 x 48)"* ]]; }
wait_for "the window's 48 px icon" has_icon ||
  fail "the window has no 48 px icon: $(xprop -id "$window" _NET_WM_ICON | head -c 80)"
# A run that found its Music folder remembers its game folder.
wait_for "the game folder remembered" test -s "$remembered"
[[ $(cat "$remembered") == "$game" ]] || fail "remembered '$(cat "$remembered")', not '$game'"

# A second start on the same folder raises the first and ends with 0; one on another opens.
wait_for "the first player's game name" holds_name "$(game_name "$game")" || exit 1
dbus-monitor --session "interface='org.mpris.MediaPlayer2',member='Raise'" >"$runtime/monitor.log" 2>&1 &
monitor=$!
session_track $monitor
sleep 0.5
(cd "$runtime" && timeout 20 "$player" "$game") >"$runtime/second.log" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "a second start on the same folder ended with $status: $(cat "$runtime/second.log")"
wait_for "the Raise call" grep -q 'member=Raise' "$runtime/monitor.log" ||
  fail "the second start did not ask the first to raise its window"
stop $monitor
kill -0 $first 2>/dev/null || fail "the first player ended when the second started"
[[ $(xdotool search --name '^Orvane soundtrack player: ' | wc -l) -eq 1 ]] ||
  fail "a second window opened for the same game folder"
start another "$other"
wait_for "a player on another folder" holds_name "$(game_name "$other")" ||
  fail "a start on another folder did not open a player of its own: $(cat "$runtime/another.log")"
# The name is taken before the window is made: the window comes a moment later.
wait_for "a second window" players_shown 2 ||
  fail "a start on another folder did not open a second window"
# ... apart from the first, not exactly on top of it.
places() {
  for w in $(xdotool search --name '^Orvane soundtrack player: '); do
    xdotool getwindowgeometry "$w" | sed -n 's/^ *Position: \([0-9-]*,[0-9-]*\).*/\1/p'
  done | sort -u
}
two_places() { [[ $(places | wc -l) -eq 2 ]]; }
wait_for "the second window apart from the first" two_places ||
  fail "the second player opened on top of the first: $(places | tr '\n' ' ')"
stop $started
stop $first

# No bus address set, but the user's bus at $XDG_RUNTIME_DIR/bus (as a systemd session keeps it
# without always exporting it): the player joins that bus, with its media keys, and a second
# start on the same folder raises the first.
user_bus() { exec env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" "$@"; }
mpris_holder() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID \
    string:org.mpris.MediaPlayer2.orvane_player 2>/dev/null | awk '/uint32/ { print $2 }'
}
(cd "$game" && user_bus "$player") >"$runtime/userbus.log" 2>&1 &
first=$!
session_track $first
holds_mpris() { [[ $(mpris_holder) == "$1" ]]; }
wait_for "the media keys on the user's bus" holds_mpris "$first" ||
  fail "without a bus address the player did not join the bus at \$XDG_RUNTIME_DIR/bus: $(cat "$runtime/userbus.log")"
wait_for "the player's window" has_window '^Orvane soundtrack player: ' || exit 1
dbus-monitor --session "interface='org.mpris.MediaPlayer2',member='Raise'" >"$runtime/monitor.log" 2>&1 &
monitor=$!
session_track $monitor
sleep 0.5
(cd "$runtime" && user_bus timeout 20 "$player" "$game") >"$runtime/userbus2.log" 2>&1
status=$?
[[ $status -eq 0 ]] ||
  fail "a second start on the user's bus ended with $status: $(cat "$runtime/userbus2.log")"
wait_for "the Raise call" grep -q 'member=Raise' "$runtime/monitor.log" ||
  fail "a second start on the user's bus did not ask the first to raise its window"
stop $monitor
players_shown 1 || fail "a second window opened on the user's bus for the same game folder"
stop $first

# Without a session bus a second start on the same folder opens a second window, as ever.
for log in nobus1 nobus2; do
  DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null start $log "$game"
  eval "${log}_pid=$started"
done
two_windows() { [[ $(xdotool search --name '^Orvane soundtrack player: ' | wc -l) -eq 2 ]]; }
wait_for "two windows without a bus" two_windows ||
  fail "without a session bus the second start did not open its own window: $(cat "$runtime/nobus2.log")"
stop $nobus1_pid
stop $nobus2_pid

# The menu's start with nothing remembered asks, and remembers the choice; once cancelled it
# starts in the current folder (the home folder here) and warns as a plain start does.
rm -f "$remembered"
start asked "$HOME" --find-game
wait_for "the game folder dialog" has_window '^Choose the Orvane game folder$' ||
  { cat "$runtime/asked.log"; exit 1; }
dialog=$(window_named '^Choose the Orvane game folder$')
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 20 "$other"
xdotool key Return
wait_for "the chosen folder's player" holds_name "$(game_name "$other")" ||
  fail "the chosen folder was not started on: $(cat "$runtime/asked.log")"
# Remembered as the player starts on it: not necessarily before it takes its name on the bus.
wait_for "the choice remembered" remembers "$other" ||
  fail "the choice was not remembered: '$(cat "$remembered" 2>/dev/null)'"
stop $started
start again "$HOME" --find-game
wait_for "the remembered folder's player" holds_name "$(game_name "$other")" ||
  fail "the remembered folder was not started on: $(cat "$runtime/again.log")"
[[ -z $(window_named '^Choose the Orvane game folder$') ]] ||
  fail "asked for the game folder although one was remembered"
stop $started

# A remembered folder that no longer holds Music is asked for again; cancelled, the player
# starts in the current folder with the warning.
mv "$other/Music" "$other/Music.away"
start cancelled "$HOME" --find-game
wait_for "the game folder dialog" has_window '^Choose the Orvane game folder$' ||
  fail "a remembered folder without Music was not asked for again"
dialog=$(window_named '^Choose the Orvane game folder$')
[[ -n $dialog ]] && { xdotool windowactivate --sync "$dialog" 2>/dev/null; sleep 0.3; xdotool key Escape; }
wait_for "the warning" has_window '^Error$' ||
  fail "no warning after the question was cancelled: $(cat "$runtime/cancelled.log")"
# The warning comes before the window, and the name on the bus with the window.
wait_for "the current folder's player" holds_name "$(game_name "$(realpath "$HOME")")" ||
  fail "after a cancelled question the player did not start in the current folder"
stop $started

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "desktop start: every check passed"
