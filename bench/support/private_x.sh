# Sourced by the benchmarks that start the player on an X server: a private Xvfb server that
# picks a free display itself, with the player's runtime folder, both gone when the script ends.
#   start_private_x <scratch folder> <log file>
# Sets DISPLAY, QT_QPA_PLATFORM and XDG_RUNTIME_DIR; the caller's EXIT trap must call
# stop_private_x.
xvfb_pid=
start_private_x() {
  local scratch=$1 log=$2
  # -displayfd writes the display number once the server is ready.
  exec 3>"$scratch/display"
  # -noreset: the benchmarks start and stop players one after another, and a server whose last
  # client has gone resets, turning away a player that connects meanwhile.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >>"$log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.05; done
  [[ -s $scratch/display ]] || { echo "Xvfb did not start" >&2; cat "$log" >&2; exit 1; }
  export DISPLAY=:$(cat "$scratch/display") QT_QPA_PLATFORM=xcb
  mkdir -m 700 "$scratch/runtime"
  export XDG_RUNTIME_DIR=$scratch/runtime
}
stop_private_x() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  return 0
}
