#!/usr/bin/env bash
# Takes docs/screenshot.png: the player on a private Xvfb server, started in a freshly generated
# demo game folder, after a double-click on the first group (which opens it and adds its
# regular tracks to the play list).
#
# Usage: scripts/screenshot.sh [build folder] [output png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs/screenshot.png}
player=$build/orvane-player
demo=$build/make-demo-game
for tool in "$player" "$demo"; do
  [[ -x $tool ]] || { echo "missing $tool: run make build first" >&2; exit 1; }
done
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh run test" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
player_pid=""
cleanup() {
  [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null && wait "$player_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$demo" "$work/game" >/dev/null

# Xvfb picks a free display number itself and writes it to the file.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$work/game" && SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb exec "$player") \
  >"$work/player.log" 2>&1 &
player_pid=$!

window=$(timeout 20 xdotool search --sync --name "^Orvane soundtrack player" | head -n1)
[[ -n $window ]] || { echo "the window did not appear" >&2; cat "$work/player.log" >&2; exit 1; }
sleep 1

# The first group's node is the first row of the tree, 24 pixels below the window's top.
xdotool mousemove --window "$window" 60 32 click --repeat 2 --delay 60 1
sleep 0.3
xdotool mousemove --window "$window" 230 295  # the pointer out of the way
sleep 1

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"
