#!/usr/bin/env bash
# The program copied into a game folder, as a fan copies it, plays and exports from there: a copy
# of the build's program while the build is there, and a copy of the installed program while the
# installation is there (the build tree hidden, the installation mounted where it was configured
# to go, in a mount namespace of the test's own). With neither there, the export says in one
# sentence that its module is missing and exits 1, leaving nothing behind.
#   copied_program_test.sh <build folder> <configured install prefix> <make-demo-game>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"
build=${1:?build folder}
configured_prefix=${2:?configured install prefix}
make_demo=${3:?make-demo-game}

# export_from <game> <out>: the copy in <game>, started there with no argument, exports the
# library as WAV, and each file is a whole WAV file.
export_from() {
  local game=$1 out=$2 log
  log=$(cd "$game" && ./orvane-player --export "$out" --format wav 2>&1) ||
    { fail "the copy in $game did not export: $log"; return; }
  local files
  files=$(find "$out" -name '*.wav' | wc -l)
  [[ $files -gt 0 ]] || fail "the copy in $game exported no file"
  local first
  first=$(find "$out" -name '*.wav' | head -1)
  sox --i -t "$first" 2>/dev/null | grep -qx wav || fail "$first is not a WAV file"
}

# play_from <game>: the copy in <game> plays through SDL's disk driver: a group added with Enter,
# then Play; what the device wrote begins with the first track of a group, byte for byte.
play_from() {
  local game=$1 sound=$runtime/sound.raw
  rm -f "$sound"
  (cd "$game" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$sound exec ./orvane-player) \
    >"$runtime/player.log" 2>&1 &
  local pid=$!
  session_track "$pid"
  local window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$pid" --name "^Orvane soundtrack player" 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { fail "the copy in $game showed no window: $(cat "$runtime/player.log")"; return; }
  # The tree has the focus: the first group, Enter adds its tracks; then Play (192, 40; 75 x 25).
  xdotool windowfocus --sync "$window" key Down key Return
  sleep 0.5
  xdotool mousemove --window "$window" 229 52 click 1
  # The device writes silence until Play; the track's first 16 KiB must come whole after it.
  local heard=no
  for _ in $(seq 100); do
    if [[ -f $sound ]] && python3 - "$sound" "$game"/Music/*/*_01.raw <<'PY'; then
import sys
sound = open(sys.argv[1], "rb").read()
sys.exit(0 if any(open(t, "rb").read(16384) in sound for t in sys.argv[2:]) else 1)
PY
      heard=yes
      break
    fi
    sleep 0.1
  done
  [[ $heard == yes ]] || fail "the copy in $game played nothing of a group's first track" \
    "($(stat -c %s "$sound" 2>/dev/null || echo no) bytes written; $(cat "$runtime/player.log"))"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# The cases that hide the build tree run again, inside a mount namespace.
inside=${ORVANE_COPY_TEST_INSIDE:-}
if [[ -z $inside ]]; then
  require_tools Xvfb xdotool sox python3
  source "$here/../support/test_session.sh"
  session_begin copied
  game=$runtime/game
  "$make_demo" "$game" >/dev/null || { echo "FAIL: make-demo-game"; exit 1; }
  start_xvfb

  # 1. The build's program, copied, while the build is there.
  cp "$build/orvane-player" "$game/orvane-player"
  export_from "$game" "$runtime/out-built"
  play_from "$game"

  # 2. The installed program, copied: inside a namespace with the build tree's modules hidden
  # and the installation at its configured prefix.
  prefix=$runtime/prefix
  cmake --install "$build" --prefix "$prefix" >"$runtime/install.log" 2>&1 ||
    { cat "$runtime/install.log"; echo "FAIL: cmake --install"; exit 1; }
  if [[ $(id -u) -eq 0 ]]; then namespace=(unshare --mount)
  else namespace=(unshare --user --map-root-user --mount); fi
  if ! "${namespace[@]}" true 2>/dev/null; then
    echo "SKIPPED (the copy of the installed program): no mount namespace can be made here"
    finish "the copied build program"
    exit 0
  fi
  ORVANE_COPY_TEST_INSIDE=1 ORVANE_COPY_RUNTIME=$runtime ORVANE_COPY_PREFIX=$prefix \
    "${namespace[@]}" "$0" "$@" || failures=$((failures + 1))
  finish "the copied build and installed programs"
  exit 0
fi

# Inside the namespace: the build tree's modules are hidden from here on.
runtime=$ORVANE_COPY_RUNTIME
game=$runtime/game
mkdir -p "$runtime/empty"
mount --bind "$runtime/empty" "$build/output-modules" || { echo "FAIL: cannot hide the build's modules"; exit 1; }

# 3. Neither the build's modules nor an installation: one sentence, exit 1, nothing left.
out=$runtime/out-none
log=$(cd "$game" && ./orvane-player --export "$out" 2>&1)
status=$?
[[ $status -eq 1 ]] || fail "with no codec module the export ended with status $status, not 1: $log"
[[ $log == "orvane-player: nothing can be exported: liborvane-export-codecs.so is neither beside the program nor where the program was built or installed" ]] ||
  fail "with no codec module the export said: $log"
[[ -z $(find "$out" -type f 2>/dev/null) ]] || fail "with no codec module files were left: $(find "$out" -type f)"

# 4. The installed program's copy, with the installation where it was configured to be.
mkdir -p "$configured_prefix" 2>/dev/null
mount --bind "$ORVANE_COPY_PREFIX" "$configured_prefix" ||
  { echo "FAIL: cannot mount the installation at $configured_prefix"; exit 1; }
cp "$configured_prefix/bin/orvane-player" "$game/orvane-player"
export_from "$game" "$runtime/out-installed"
source "$here/../support/test_session.sh"
session_begin copied-inside
start_xvfb
play_from "$game"
finish "the copied installed program"
