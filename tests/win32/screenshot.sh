#!/usr/bin/env bash
# Takes the README's picture of the Windows program: the real orvane-player.exe under Wine, in a
# Wine desktop of its own (so the window has Wine's frame and title bar) on an X server of its
# own, with a small library, a group and a transition piece added, and a second played.
# Usage: screenshot.sh <orvane-player.exe> <wine-run.sh> <wine prefix> <out.png>
set -uo pipefail
player=$(realpath "$1")
wine_run=$(realpath "$2")
prefix=$3
out=$4
source "$(dirname "$0")/../support/test_session.sh"
source "$(dirname "$0")/wine_session.sh"
require_tools Xvfb xdotool import pulseaudio pactl
session_begin screenshot
start_xvfb
start_pulse_server

game=$runtime/game
for group in amb bat cav dun for; do
  mkdir -p "$game/Music/$group"
  for i in 01 02 03 04; do head -c 882000 /dev/zero >"$game/Music/$group/${group}_$i.raw"; done
  head -c 88200 /dev/zero >"$game/Music/$group/${group}_01to02.raw"
done
# The caption buttons' glyphs come from Wine's Marlett font.
"$wine_run" "$prefix" cmd /c exit 2>/dev/null
fonts=$prefix/drive_c/windows/Fonts
[[ -f $fonts/marlett.ttf || ! -f /usr/share/wine/fonts/marlett.ttf ]] ||
  cp /usr/share/wine/fonts/marlett.ttf "$fonts/"

(cd "$game" && exec "$wine_run" "$prefix" explorer /desktop=orvane,600x420 "$player") \
  >"$runtime/player.log" 2>&1 &
session_track $!
desktop_up() { [[ -n $(xdotool search --name '^orvane - Wine desktop$' 2>/dev/null) ]] &&
  [[ -n $(xdotool search --name '^Orvane soundtrack player: ' 2>/dev/null) ]]; }
wait_for "the window" desktop_up || { cat "$runtime/player.log"; exit 1; }
desktop=$(xdotool search --name '^orvane - Wine desktop$' | head -n 1)
sleep 1
double_click() { xdotool mousemove --window "$desktop" "$1" "$2" click --repeat 2 --delay 80 1; sleep 0.5; }
double_click 100 100  # the group amb: its regular tracks, and the group opens
double_click 135 132  # amb_01to02, the transition piece, alone
xdotool mousemove --window "$desktop" 297 119 click 1  # Play
sleep 1.5
xdotool mousemove --window "$desktop" 590 410
sleep 0.3
import -window "$desktop" "$out"
echo "wrote $out"
end_wine_programs "$prefix"
