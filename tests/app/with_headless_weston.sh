#!/usr/bin/env bash
# Runs a command as a client of a headless weston of its own: CPU rendering, so that a screenshot
# shows what the clients drew; the debug protocol on, which weston-screenshooter needs; no panel
# and a black background, so that everything on screen but the black comes from the client. The
# compositor has a runtime folder of its own and is stopped by its PID when the command ends,
# whatever happens. The command sees WAYLAND_DISPLAY and QT_QPA_PLATFORM=wayland.
# Exits 77 (skipped) when weston, weston-screenshooter or Qt's Wayland platform is missing.
# Usage: with_headless_weston.sh <Qt platform plugin folder> <command> [args...]
set -uo pipefail
readonly SKIP=77
platforms=$1
shift
source "$(dirname "$0")/test_session.sh"

for tool in weston weston-screenshooter; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: '$tool' not found; install weston (scripts/install-deps.sh)"
    exit $SKIP
  fi
done
if [[ ! -e $platforms/libqwayland-generic.so ]]; then
  echo "SKIPPED: Qt's Wayland platform is not in $platforms; install qt6-wayland"
  exit $SKIP
fi

session_begin weston
printf '[shell]\nbackground-color=0xff000000\npanel-position=none\n' >"$runtime/weston.ini"
export XDG_RUNTIME_DIR=$runtime HOME=$runtime
socket=orvane-wayland
weston --backend=headless-backend.so --use-pixman --debug --config="$runtime/weston.ini" \
  --socket=$socket --width=800 --height=600 --log="$runtime/weston.log" 2>/dev/null &
session_track $!
wait_for "weston" test -S "$runtime/$socket" || { cat "$runtime/weston.log"; exit 1; }

export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
status=$?
if [[ $status -ne 0 ]]; then
  echo "--- weston log:"
  cat "$runtime/weston.log"
fi
exit $status
