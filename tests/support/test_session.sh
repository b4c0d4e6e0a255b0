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
  # Only what is still a job of this shell: a process already stopped and waited for has given
  # up its PID, which the system may have handed to another test's process by now (an X server
  # of another run was seen to lose its clients that way).
  local i live
  live=" $(jobs -p | tr '\n' ' ') "
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    [[ $live == *" ${session_pids[i]} "* ]] || continue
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

# Starts an X server on a free display and points DISPLAY at it. The display is picked at random
# from the high numbers, not the lowest free one that -displayfd alone takes: the low ones are
# where a desktop's own X servers (XWayland, a second session) and other runs' servers start.
start_xvfb() {
  local display pid
  for _ in $(seq 20); do
    display=$((RANDOM % 8000 + 1000))
    : >"$runtime/display"
    # -noreset: an X server resets once its last client has gone, and a client connecting then
    # is turned away ("could not connect to display"); a desktop's server never stands empty.
    Xvfb ":$display" -displayfd 3 -nolisten tcp -noreset 3>"$runtime/display" \
      2>"$runtime/xvfb.log" &
    pid=$!
    # Ready once it writes its number; a display already taken ends it at once.
    for _ in $(seq 300); do
      [[ -s $runtime/display ]] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [[ -s $runtime/display ]]; then
      session_track "$pid"
      export DISPLAY=:$display
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "Xvfb did not come up on any of 20 displays:"
  cat "$runtime/xvfb.log"
  exit 1
}
