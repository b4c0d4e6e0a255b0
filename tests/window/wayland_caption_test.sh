#!/usr/bin/env bash
# On a Wayland compositor that draws no decorations (weston offers no xdg-decoration), the
# player started as a desktop starts it (a Wayland session, no platform chosen) opens its window
# through XWayland, whose window manager draws the title bar: the window's name there is the
# whole caption. A platform the user chose (QT_QPA_PLATFORM) is kept: the window
# then stays on Wayland and never shows up on the X server. Run inside with_headless_weston.sh
# with ORVANE_WESTON_XWAYLAND=1. Every process started here is stopped by its PID.
# Usage: wayland_caption_test.sh <orvane-player> <make-demo-game>
set -uo pipefail
player=$(realpath "$1")
make_demo=$(realpath "$2")
source "$(dirname "$0")/../support/test_session.sh"
for tool in xdotool xprop; do
  command -v "$tool" >/dev/null ||
    { echo "SKIPPED: '$tool' not found; install xdotool, x11-utils (scripts/install-deps.sh)"; exit 77; }
done
[[ -n ${WAYLAND_DISPLAY:-} && -n ${DISPLAY:-} ]] ||
  { echo "run this inside with_headless_weston.sh with ORVANE_WESTON_XWAYLAND=1"; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
session_begin caption
"$make_demo" "$runtime/game" >/dev/null || exit 1
export XDG_SESSION_TYPE=wayland SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$runtime/config
readonly caption='Orvane soundtrack player: 0:00:00 (0:00:00)'
on_x() { xdotool search --name "^Orvane soundtrack player: " 2>/dev/null | head -n 1; }
shown_on_x() { [[ -n $(on_x) ]]; }

# start <log> <environment and command...>
start() {
  local log=$1
  shift
  (cd "$runtime/game" && exec env "$@") >"$runtime/$log.log" 2>&1 &
  started=$!
  session_track $started
}
stop() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

start desktop -u QT_QPA_PLATFORM "$player"
if wait_for "the window on XWayland" shown_on_x; then
  window=$(on_x)
  name=$(xprop -id "$window" _NET_WM_NAME WM_NAME)
  [[ $name == *"_NET_WM_NAME(UTF8_STRING) = \"$caption\""* ]] ||
    fail "the title the window manager draws is not the whole caption: $name"
else
  fail "without a platform chosen the window did not come up through XWayland: $(cat "$runtime/desktop.log")"
fi
stop $started

# A chosen platform is kept: the window stays on Wayland.
for how in "QT_QPA_PLATFORM=wayland|$player"; do
  IFS='|' read -r -a command <<<"$how"
  start chosen "${command[@]}"
  # It is up on Wayland once its name is on no X window and it still runs after the same time
  # the X case needed at most; the X server is asked a few times over.
  for _ in $(seq 30); do
    shown_on_x && break
    sleep 0.1
  done
  shown_on_x && fail "'${command[*]}': the window went to XWayland although a platform was chosen"
  kill -0 $started 2>/dev/null || fail "'${command[*]}': the player ended: $(cat "$runtime/chosen.log")"
  stop $started
done

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS: the whole caption is in the title bar the desktop draws"
