#!/usr/bin/env bash
# With no session bus named in the environment, the player must not start one: a stand-in
# dbus-launch earlier on PATH leaves a mark if the D-Bus library (ours, SDL's or Qt's) tries to
# launch a bus. Runs the real player on a private Xvfb server, where the library would try.
# Usage: no_bus_launch_test.sh <orvane-player> <make-demo-game>
set -uo pipefail
player=$1
make_demo=$2
command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed"; exit 77; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$work/bin/dbus-launch" <<'LAUNCH'
#!/bin/sh
touch "$ORVANE_MARK"
exit 1
LAUNCH
chmod +x "$work/bin/dbus-launch"
"$make_demo" "$work/game" >/dev/null

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

(cd "$work/game" &&
  env -u DBUS_SESSION_BUS_ADDRESS DISPLAY=":$(head -n1 "$work/display")" \
    PATH="$work/bin:$PATH" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
    ORVANE_MARK="$work/launched" \
    QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy timeout 4 "$player" >"$work/player.log" 2>&1)
status=$?
if [[ $status -ne 124 ]]; then
  echo "the player ended by itself (status $status) instead of running:"
  cat "$work/player.log"
  exit 1
fi
if [[ -e $work/launched ]]; then
  echo "FAIL: with no session bus, the player made the D-Bus library launch one"
  exit 1
fi
echo "no session bus was launched"
