#!/usr/bin/env bash
# Runs a command as a client of a headless weston of its own: CPU rendering, so that a screenshot
# shows what the clients drew; the debug protocol on, which weston-screenshooter needs; no panel
# and a black background, so that everything on screen but the black comes from the client. The
# compositor has a runtime folder of its own and is stopped by its PID when the command ends,
# whatever happens. The command sees WAYLAND_DISPLAY and QT_QPA_PLATFORM=wayland. With
# ORVANE_WESTON_XWAYLAND=1 weston also runs its XWayland server, which the command finds in
# DISPLAY.
# Exits 77 (skipped) when weston, weston-screenshooter, Qt's Wayland platform or (when asked for)
# Xwayland is missing.
# Usage: with_headless_weston.sh <Qt platform plugin folder> <command> [args...]
set -uo pipefail
readonly SKIP=77
platforms=$1
shift
source "$(dirname "$0")/../support/test_session.sh"

for tool in weston weston-screenshooter; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: '$tool' not found; install weston (scripts/install-deps.sh)"
    exit $SKIP
  fi
done
xwayland=()
if [[ ${ORVANE_WESTON_XWAYLAND:-} == 1 ]]; then
  command -v Xwayland >/dev/null || { echo "SKIPPED: 'Xwayland' not found; install xwayland"; exit $SKIP; }
  xwayland=(--xwayland)
fi
if [[ ! -e $platforms/libqwayland-generic.so ]]; then
  echo "SKIPPED: Qt's Wayland platform is not in $platforms; install qt6-wayland"
  exit $SKIP
fi

session_begin weston
printf '[shell]\nbackground-color=0xff000000\npanel-position=none\n' >"$runtime/weston.ini"
export XDG_RUNTIME_DIR=$runtime HOME=$runtime
socket=orvane-wayland
# weston ready: its socket there and, when asked for, its XWayland listening.
weston_ready() {
  [[ -S $runtime/$socket ]] || return 1
  [[ ${#xwayland[@]} -eq 0 ]] || grep -q 'xserver listening on display :' "$runtime/weston.log"
}
# weston 10 now and then crashes as it starts beside a busy machine's other compositors (a
# segmentation fault before its XWayland comes up): a compositor that died before it was ready is
# started again, twice at most; one that is up and then fails still fails the test.
for attempt in 1 2 3; do
  rm -f "$runtime/$socket" "$runtime/$socket.lock"
  weston --backend=headless-backend.so --use-pixman --debug "${xwayland[@]}" --config="$runtime/weston.ini" \
    --socket=$socket --width=800 --height=600 --log="$runtime/weston.log" 2>/dev/null &
  weston_pid=$!
  session_track $weston_pid
  ready=no
  for _ in $(seq 300); do
    weston_ready && { ready=yes; break; }
    kill -0 $weston_pid 2>/dev/null || break
    sleep 0.1
  done
  [[ $ready == yes ]] && break
  if kill -0 $weston_pid 2>/dev/null; then
    echo "weston did not come up within 30 s"
    cat "$runtime/weston.log"
    exit 1
  fi
  wait $weston_pid 2>/dev/null
  echo "weston ended as it started (attempt $attempt):"
  cat "$runtime/weston.log"
done
[[ $ready == yes ]] || { echo "weston ended as it started three times"; exit 1; }

export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY
if [[ ${#xwayland[@]} -gt 0 ]]; then
  # Its X server started for the first X client; the display is in weston's log.
  export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log" | head -n 1)
fi
"$@"
status=$?
if [[ $status -ne 0 ]]; then
  echo "--- weston log:"
  cat "$runtime/weston.log"
fi
exit $status
