#!/usr/bin/env bash
# On a Wayland desktop without Qt's Wayland platform, the player must still come up, through the
# desktop's X server (XWayland). Run inside with_headless_weston.sh, so a Wayland compositor is
# there and announced; an Xvfb stands in for XWayland. In a mount namespace of its own, Qt's
# platform folder is replaced by a copy without the Wayland plugins, as when qt6-wayland is not
# installed. The player is started as a desktop starts it (no QT_QPA_PLATFORM, a Wayland session)
# and its window must appear on the X server. Every process started here is stopped by its PID.
# Exits 77 (skipped) when a tool it needs is missing or mount namespaces are not allowed.
# Usage: wayland_fallback_test.sh <Qt platform plugin folder> <orvane-player> <make-demo-game>
set -uo pipefail
readonly SKIP=77
platforms=$1
player=$(realpath "$2")
make_demo=$(realpath "$3")
source "$(dirname "$0")/../support/test_session.sh"

for tool in Xvfb xdotool unshare; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: '$tool' not found; install xvfb, xdotool, util-linux (scripts/install-deps.sh)"
    exit $SKIP
  fi
done
if ! unshare --mount true 2>/dev/null; then
  echo "SKIPPED: no mount namespace allowed here (needs root), so qt6-wayland cannot be hidden"
  exit $SKIP
fi
[[ -n ${WAYLAND_DISPLAY:-} ]] || { echo "run this inside with_headless_weston.sh"; exit 1; }

session_begin fallback
mkdir "$runtime/platforms"
for plugin in "$platforms"/*.so; do
  [[ $(basename "$plugin") == libqwayland* ]] || cp "$plugin" "$runtime/platforms/"
done

start_xvfb

"$make_demo" "$runtime/game" >/dev/null || exit 1
unset QT_QPA_PLATFORM
export XDG_SESSION_TYPE=wayland SDL_AUDIODRIVER=dummy
(cd "$runtime/game" &&
  exec unshare --mount --propagation private sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
    sh "$runtime/platforms" "$platforms" "$player") >"$runtime/player.log" 2>&1 &
player_pid=$!
session_track $player_pid

for _ in $(seq 300); do
  if xdotool search --name '^Orvane soundtrack player: ' >/dev/null 2>&1; then
    echo "PASS: without Qt's Wayland platform the window came up on the X server"
    exit 0
  fi
  if ! kill -0 "$player_pid" 2>/dev/null; then
    echo "FAIL: without Qt's Wayland platform the player ended at start:"
    cat "$runtime/player.log"
    exit 1
  fi
  sleep 0.1
done
echo "FAIL: without Qt's Wayland platform no window came up on the X server within 30 s:"
cat "$runtime/player.log"
exit 1
