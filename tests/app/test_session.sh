# Sourced by the tests that run the window inside a desktop session of their own (a compositor,
# an X server, buses): a runtime folder for the session's files, the processes started for it,
# stopped by their PIDs in the reverse order at exit whatever happens, and the usual waits.

# Makes the runtime folder ($runtime) and arranges the clean-up. <name> goes into the folder's.
session_begin() {
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/orvane-$1-XXXXXX")
  chmod 700 "$runtime"
  # A player that finds its Music folder remembers it there: the session's, not the user's.
  export XDG_CONFIG_HOME=$runtime/config
  session_pids=()
  trap session_end EXIT
  trap 'exit 1' INT TERM
}

session_end() {
  local i
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    kill "${session_pids[i]}" 2>/dev/null
    wait "${session_pids[i]}" 2>/dev/null
  done
  rm -rf "$runtime"
}

# Stops <pid> at the end.
session_track() {
  session_pids+=("$1")
}

# Runs <test command...> every 0.1 s for up to 30 s until it succeeds; says so when it never does.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  echo "$what did not come up within 30 s"
  return 1
}

# Starts an X server on a free display and points DISPLAY at it.
start_xvfb() {
  Xvfb -displayfd 3 -nolisten tcp 3>"$runtime/display" 2>"$runtime/xvfb.log" &
  session_track $!
  wait_for "Xvfb" test -s "$runtime/display" || { cat "$runtime/xvfb.log"; exit 1; }
  export DISPLAY=:$(head -n 1 "$runtime/display")
}
