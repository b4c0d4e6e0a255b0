#!/usr/bin/env bash
# The player as a screen reader meets it: the real program in a demo game folder, on an X server
# of its own, with the accessibility bus of at-spi2-core on a private session bus; the window is
# read and driven through that bus by accessibility_bus_check.py. Every process started here is
# stopped by its PID at the end, whatever happens.
# Exits 77 (skipped) when a tool it needs is missing.
# Usage: accessibility_bus_test.sh <orvane-player> <make-demo-game>
set -uo pipefail
readonly SKIP=77
player=$(realpath "$1")
make_demo=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/test_session.sh"
# Debian's own interpreter, which has the pyatspi package.
python=/usr/bin/python3

skip() {
  echo "SKIPPED: $1 (scripts/install-deps.sh installs it)"
  exit $SKIP
}
command -v dbus-daemon >/dev/null || skip "dbus-daemon not found; install dbus"
command -v Xvfb >/dev/null || skip "Xvfb not found; install xvfb"
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [[ -x $candidate ]] && launcher=$candidate && break
done
[[ -n $launcher ]] || skip "at-spi-bus-launcher not found; install at-spi2-core"
"$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi not importable; install python3-pyatspi"

session_begin a11y
# Nothing of the user's session is seen or touched: configuration, runtime files and buses are
# all in the runtime folder.
export HOME=$runtime XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS

start_xvfb
dbus-daemon --session --address="unix:path=$runtime/session-bus" --nofork 2>"$runtime/dbus.log" &
session_track $!
wait_for "the session bus" test -S "$runtime/session-bus" || { cat "$runtime/dbus.log"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/session-bus

# The launcher starts the accessibility bus and stops it when it ends itself.
"$launcher" --launch-immediately --a11y=1 >"$runtime/launcher.log" 2>&1 &
session_track $!

"$make_demo" "$runtime/game" >/dev/null || exit 1
(cd "$runtime/game" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  SDL_AUDIODRIVER=dummy exec "$player") >"$runtime/player.log" 2>&1 &
session_track $!

"$python" "$here/accessibility_bus_check.py"
status=$?
if [[ $status -ne 0 ]]; then
  echo "--- the player's output:"
  cat "$runtime/player.log"
  echo "--- the bus launcher's output:"
  cat "$runtime/launcher.log"
fi
exit $status
