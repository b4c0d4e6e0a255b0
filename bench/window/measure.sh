#!/usr/bin/env bash
# The measurements of bench/window/run.sh, run on its X server and sound server:
#   measure.sh <bench build folder> <scratch folder with game/> <the server's name, for the rows>
# Every player's CPU is taken over the same stretch, 5 s to 55 s from its start (for the
# player: from the press of Play), while parec records the sink's monitor; the server's CPU in
# that stretch less what it spends with only the recorder attached.
set -euo pipefail
build=$1 scratch=$2 server=$3
game=$scratch/game
from=5 to=55
tracks=("$game"/Music/aaa/*.raw)

log() { echo "$*" >&2; }

# CPU seconds the live threads of the given processes have run, by the scheduler's count.
cpu_of() {
  local pid files=()
  for pid in "$@"; do files+=(/proc/"$pid"/task/*/schedstat); done
  cat "${files[@]}" 2>/dev/null | awk '{ ns += $1 } END { printf "%.6f\n", ns / 1e9 }'
}
# Times the live threads of a process have gone to sleep and been woken, by the kernel's count
# of each thread's voluntary context switches.
wakeups_of() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches:/ { n += $2 } END { printf "%d\n", n }'
}
# One line per live thread of a process: "<name> <CPU seconds> <context switches>".
threads_of() {
  local task
  for task in /proc/"$1"/task/*; do
    [[ -r $task/schedstat ]] || continue
    awk -v name="$(tr ' ' '_' <"$task/comm")" -v id="${task##*/}" '
      FILENAME ~ /schedstat$/ { ns = $1 }
      /^(non)?voluntary_ctxt_switches:/ { switches += $2 }
      END { printf "%s:%s %.6f %d\n", name, id, ns / 1e9, switches }' \
      "$task/schedstat" "$task/status" 2>/dev/null
  done
}
# What each thread of the process spent between two threads_of listings.
log_threads() {
  local who=$1 before=$2 after=$3 seconds=$4
  awk -v who="$who" -v secs="$seconds" '
    NR == FNR { cpu[$1] = $2; sw[$1] = $3; next }
    ($1 in cpu) { printf "%s thread %s: %.4f s CPU a minute, %.1f switches a second\n", who, $1,
                         ($2 - cpu[$1]) * 60 / secs, ($3 - sw[$1]) / secs }' \
    <(echo "$before") <(echo "$after") >&2
}
server_cpu() {
  # shellcheck disable=SC2086  # a list of pids
  cpu_of ${ORVANE_SOUND_SERVER_PIDS:-$ORVANE_PULSE_PID}
}
now() { date +%s.%N; }
sleep_until() {
  local seconds
  seconds=$(awk -v t="$1" -v n="$(now)" 'BEGIN { d = t - n; printf "%.3f", (d > 0 ? d : 0) }')
  sleep "$seconds"
}
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a + b }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a - b }'; }

recorder=
start_recorder() {
  parec --device=@DEFAULT_MONITOR@ --format=s16le --rate=22050 --channels=2 \
    --latency-msec=250 >"$1" &
  recorder=$!
  sleep 0.5
}
stop_recorder() {
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  recorder=
}
# True when a recording holds anything but silence.
heard() { [[ $(tr -d '\0' <"$1" | head -c 1 | wc -c) -eq 1 ]]; }

# Over the stretch from `start`: "<process CPU> <server CPU> <process wake-ups>", CPU in
# seconds. The CPU and switches of each of the process's threads in the stretch go to the log.
measure_stretch() {
  local pid=$1 start=$2 p0 s0 w0 p1 s1 w1 t0 t1 st0 st1 server
  server=${ORVANE_SOUND_SERVER_PIDS:-$ORVANE_PULSE_PID}
  sleep_until "$(plus "$start" $from)"
  t0=$(threads_of "$pid") st0=$(for p in $server; do threads_of "$p"; done)
  p0=$(cpu_of "$pid") s0=$(server_cpu) w0=$(wakeups_of "$pid")
  sleep_until "$(plus "$start" $to)"
  p1=$(cpu_of "$pid") s1=$(server_cpu) w1=$(wakeups_of "$pid")
  t1=$(threads_of "$pid") st1=$(for p in $server; do threads_of "$p"; done)
  log_threads "$(tr -d '\0' <"/proc/$pid/comm")" "$t0" "$t1" $((to - from))
  log_threads "  server, with it" "$st0" "$st1" $((to - from))
  echo "$(minus "$p1" "$p0") $(minus "$s1" "$s0") $((w1 - w0))"
}

# The first visible window of a process, waited for.
window_of() {
  local pid=$1 id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  log "process $pid showed no window"
  return 1
}
end_process() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# The server's CPU per second with only the recorder attached.
start_recorder "$scratch/idle.raw"
s0=$(server_cpu)
sleep 10
idle_per_second=$(awk -v a="$s0" -v b="$(server_cpu)" 'BEGIN { printf "%.6f", (b - a) / 10 }')
stop_recorder
log "server with only the recorder: $idle_per_second s a second"

# The player, through its window: the tree takes the focus with Tab and selects its first node
# (the group), Enter adds the group, two more Tabs (past the play list) reach Play, and Space
# presses it.
start_recorder "$scratch/player.raw"
(cd "$game" && exec "$build/orvane-player" "$game") >>"$scratch/player.out" 2>&1 &
player=$!
window=$(window_of "$player")
xdotool windowfocus --sync "$window"
sleep 1  # the library scanned and the device opened, as a person would see them
xdotool key --delay 150 Tab Return
sleep 0.5
[[ $(xdotool getwindowname "$window") == *"(0:01:00)" ]] || {
  log "the group was not added: the caption is '$(xdotool getwindowname "$window")'"
  exit 1
}
xdotool key --delay 150 Tab Tab
start=$(now)
xdotool key space
read -r player_cpu player_server player_wakeups < <(measure_stretch "$player" "$start")
caption=$(xdotool getwindowname "$window")
log "player's caption at the end of the stretch: $caption"
end_process "$player"
stop_recorder
# At 55 s into the list the caption must say so: Play was pressed and the list kept playing.
[[ $caption =~ 0:00:5[0-9]\ \(0:01:00\)$ ]] || { log "the player was not playing"; exit 1; }
heard "$scratch/player.raw" || { log "nothing of the player was heard"; exit 1; }

start_recorder "$scratch/sox.raw"
sox_args=()
for track in "${tracks[@]}"; do
  sox_args+=(-t raw -r 22050 -e signed-integer -b 16 -c 2 -L "$track")
done
start=$(now)
play -q "${sox_args[@]}" &
sox=$!
read -r sox_cpu sox_server _ < <(measure_stretch "$sox" "$start")
wait "$sox"
stop_recorder
heard "$scratch/sox.raw" || { log "nothing of sox was heard"; exit 1; }

"$build/bench/window/bench_caption_window" &
floor=$!
window_of "$floor" >/dev/null
start=$(now)
read -r floor_cpu _ floor_wakeups < <(measure_stretch "$floor" "$start")
end_process "$floor"

# The player's own window with the same list and nothing playing: its ticks set the caption as
# ever, so this is what the window itself costs above the bare one, sound or not.
(cd "$game" && exec "$build/orvane-player" "$game") >>"$scratch/player.out" 2>&1 &
idle=$!
window=$(window_of "$idle")
xdotool windowfocus --sync "$window"
sleep 1
xdotool key --delay 150 Tab Return
start=$(now)
read -r idle_cpu _ idle_wakeups < <(measure_stretch "$idle" "$start")
end_process "$idle"

log "CPU in $((to - from)) s: player $player_cpu, sox $sox_cpu, bare window $floor_cpu, player not playing $idle_cpu"
log "server CPU in $((to - from)) s: for the player $player_server, for sox $sox_server"
log "wake-ups in $((to - from)) s: player $player_wakeups, bare window $floor_wakeups"
awk -F'\t' -v on=" on $server" -v p="$player_cpu" -v s="$sox_cpu" -v f="$floor_cpu" -v ps="$player_server" \
  -v ss="$sox_server" -v idle="$idle_per_second" -v secs=$((to - from)) \
  -v pw="$player_wakeups" -v fw="$floor_wakeups" -v i="$idle_cpu" -v iw="$idle_wakeups" '
  function row(what, ours, against, ratio, goal) {
    printf "ROW\t%s\t%s\t%s\t%s\t%s\n", what, ours, against, ratio, goal
  }
  function x(a, b) { return b > 0 ? sprintf("%.2fx", a / b) : "-" }
  function goal(text, met) { return text (met ? ": met" : ": NOT met") }
  function clamp(v) { return v > 0 ? v : 0 }
  BEGIN {
    m = secs / 60
    stretch = "same steady " secs " s of a 60 s list"
    row("the program through its window (Xvfb, caption every 100 ms)" on ": CPU a minute, " stretch,
        sprintf("%.3f s", p / m), sprintf("sox play: %.3f s", s / m), x(p, s),
        goal("at most 0.30x sox", p <= 0.3 * s))
    row("the program through its window" on ": CPU a minute, against the bare-window floor",
        sprintf("%.3f s", p / m), sprintf("Qt window, same caption timer: %.3f s", f / m), x(p, f),
        goal("at most 1.25x", p <= 1.25 * f))
    row("the program through its window" on ": wake-ups a second while playing, every thread",
        sprintf("%.1f", pw / secs), sprintf("bare window: %.1f", fw / secs), x(pw, fw),
        goal("at most the bare window'"'"'s + 3", pw / secs <= fw / secs + 3))
    row("the program through its window" on ", not playing (its list added, the same ticks): CPU a minute",
        sprintf("%.3f s, %.1f wake-ups a second", i / m, iw / secs),
        sprintf("Qt window, same caption timer: %.3f s", f / m), x(i, f), "")
    ours = clamp(ps - idle * secs); theirs = clamp(ss - idle * secs)
    row("the program through its window" on ": sound server CPU a minute for its stream",
        sprintf("%.3f s", ours / m), sprintf("for sox play: %.3f s", theirs / m), x(ours, theirs),
        goal("at most sox'"'"'s", ours <= theirs))
  }'
