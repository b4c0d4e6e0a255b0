#!/usr/bin/env bash
# The Windows program, the real orvane-player.exe, under Wine on an X server and a PulseAudio
# server of its own (a null sink at 22,050 Hz, recorded from its monitor), driven by keys:
#  - with fewer than 20 library entries the warning box comes before the window is shown;
#  - the tree lists the groups and their tracks in the order the system's directory search gives;
#  - Enter in the tree adds a group's regular tracks in name order, and the caption shows their
#    total; Shift+Enter adds nothing;
#  - Play plays the list: the recording is the tracks' frames one after another, bit for bit,
#    with no frame inserted or lost at any boundary;
#  - Stop in the middle of a track is silent within 50 ms;
#  - Save list writes the list as CR LF lines; Load list of a file with a missing track lists
#    every name, tells of the missing one and counts the others' sizes; played, that entry is
#    skipped and told in one box while the rest plays on, behind it and after it, without a gap;
#  - Help and About show their texts; the width stays 468 when the window is sized or
#    maximised, while the height, the tree's and the list's follow; Alt+F4 ends it cleanly;
#  - --version and --help print into the console, a bad argument is refused;
#  - copied into the game's folder, the player finds its Music wherever it is started from;
#    closed while it plays, it is silent within 50 ms and ends.
# Every process is started and stopped by its PID. Exits 77 (skipped) when a tool is missing.
# Usage: window_test.sh <orvane-player.exe> <window_probe.exe> <wine-run.sh> <wine prefix> <version>
set -uo pipefail
player=$(realpath "$1")
probe_exe=$(realpath "$2")
wine_run=$(realpath "$3")
prefix=$4
version=$5
source "$(dirname "$0")/../support/test_session.sh"
source "$(dirname "$0")/wine_session.sh"
require_tools Xvfb xdotool xprop pulseaudio pactl parec
command -v wine64 >/dev/null || command -v wine >/dev/null || [[ -x /usr/lib/wine/wine64 ]] ||
  { echo "SKIPPED: Wine not found (scripts/install-deps.sh)"; exit 77; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

session_begin win32
start_xvfb

start_pulse_server
end_wine_programs "$prefix"
unmanaged_windows "$wine_run" "$prefix"

wine() { "$wine_run" "$prefix" "$@"; }
# The probe runs in the runtime folder, so its paths are relative ones.
probe() { (cd "$runtime" && wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'); }
# A Linux path as the Windows programs see it (Wine's drive Z: is /).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The player, started in <game folder> (its own folder holds no Music, so the current folder is
# the game folder); $started is its PID.
start_player() {
  (cd "$1" && exec "$wine_run" "$prefix" "$player") >"$runtime/player.log" 2>&1 &
  started=$!
  session_track $started
}
visible() { [[ -n $(xdotool search --onlyvisible --name "$1" 2>/dev/null) ]]; }
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
caption_is() { [[ $(caption) == "$1" ]]; }
caption() { xprop -id "$(window_of '^Orvane soundtrack player: ')" WM_NAME 2>/dev/null | sed 's/^[^"]*"//; s/"$//'; }
# Keys go to the window (or box) named <pattern>, as typed on the keyboard.
keys() {
  local window
  window=$(window_of "$1")
  shift
  [[ -n $window ]] || { fail "no window to type into for: $*"; return 1; }
  xdotool windowfocus "$window" 2>/dev/null
  sleep 0.2
  xdotool key --delay 80 "$@"
  sleep 0.3
}
typed() {
  local window
  window=$(window_of "$1")
  xdotool windowfocus "$window" 2>/dev/null
  sleep 0.2
  xdotool type --delay 20 "$2"
  sleep 0.2
}
ended() { ! kill -0 "$1" 2>/dev/null; }
close_player() {
  keys '^Orvane soundtrack player: ' alt+F4
  wait_for "the player to end" ended "$1" || { fail "Alt+F4 did not end the player"; kill "$1"; }
  wait "$1"
  local status=$?
  [[ $status -eq 0 ]] || fail "the player ended with $status: $(cat "$runtime/player.log")"
}

# --- The command line: --version and --help print and end, a bad argument is refused with 2.
printed=$(wine "$player" --version 2>/dev/null | tr -d '\r')
[[ $printed == "orvane-player (Orvane soundtrack player) $version" ]] || fail "--version printed: $printed"
printed=$(wine "$player" --help 2>/dev/null | tr -d '\r')
[[ $printed == "Usage: orvane-player [OPTION]... [GAME_FOLDER]"* && $printed != *export* ]] ||
  fail "--help printed: $printed"
wine "$player" --bogus >/dev/null 2>"$runtime/refused.txt"
status=$?
[[ $status -eq 2 && $(tr -d '\r' <"$runtime/refused.txt") == *"unrecognized option '--bogus'"* ]] ||
  fail "--bogus ended with $status: $(cat "$runtime/refused.txt")"

# --- Fewer than 20 entries: the warning first, the window after it.
mkdir -p "$runtime/few/Music/abc"
for name in abc_01 abc_02 abc_03; do head -c 8820 /dev/zero >"$runtime/few/Music/abc/$name.raw"; done
start_player "$runtime/few"
wait_for "the scan's warning" visible '^Error$' || { cat "$runtime/player.log"; exit 1; }
visible '^Orvane soundtrack player: ' && fail "the window was shown before the scan's warning"
warning=$(probe texts Error)
[[ $warning == *"No music files were found."*"Please copy this program into your Orvane folder before running it."* ]] ||
  fail "the warning reads: $warning"
keys '^Error$' Return
wait_for "the window after the warning" visible '^Orvane soundtrack player: ' || exit 1
close_player $started

# --- A library of 23 entries: group abc with three regular tracks and a transition file, the
# groups xyz and ünï with one track each, and 15 empty groups. Each track's frames name it (support/identified_tracks.h).
game=$runtime/game
mkdir -p "$game"
track() { probe write game "$1" "$2" "$3" || fail "could not write the track $1"; }
track abc_02 2 88202  # an odd tail: the two bytes of a frame cut short are never heard
track ABC_01 1 120000
track abc_01to02 9 30000
track abc_03 3 100000
track xyz_01 4 60000
track ünï_01 5 4000  # a name beyond ASCII, shown as it is
for i in $(seq 10 24); do mkdir -p "$game/Music/e$i"; done
start_player "$game"
wait_for "the window" visible '^Orvane soundtrack player: ' || { cat "$runtime/player.log"; exit 1; }
sleep 0.5
visible '^Error$' && fail "the warning came with 21 library entries"
pid=$started
[[ $(caption) == "Orvane soundtrack player: 0:00:00 (0:00:00)" ]] || fail "the caption at start: $(caption)"

# The tree: groups and tracks as the directory search gives them.
expected=$(probe scan "$(windows_path "$game")")
shown=$(probe tree)
[[ -n $shown && $shown == "$expected" ]] || fail "the tree shows
$shown
and the directory search gives
$expected"

# Tab takes the focus from the hidden default button into the tree; typing selects the group;
# Shift+Enter adds nothing, Enter adds the group's regular tracks in name order.
keys '^Orvane soundtrack player: ' Tab a b c shift+Return
[[ -z $(probe list) ]] || fail "Shift+Enter added: $(probe list)"
keys '^Orvane soundtrack player: ' Return
listed=$(probe list | tr '\n' ' ')
[[ $listed == "ABC_01 abc_02 abc_03 " ]] || fail "Enter on the group added: $listed"
# 308,202 bytes: 3 whole seconds.
wait_for "the caption's total" caption_is "Orvane soundtrack player: 0:00:00 (0:00:03)" ||
  fail "the caption shows $(caption)"

# Play: Tab to the list, Tab to Play, Enter.
parec --device=orvane_test.monitor --format=s16le --rate=22050 --channels=2 --latency-msec=10 \
  --raw "$runtime/played.raw" 2>"$runtime/parec.log" &
recorder=$!
session_track $recorder
wait_for "the recorder" test -s "$runtime/played.raw" || fail "the recorder did not start: $(cat "$runtime/parec.log")"
keys '^Orvane soundtrack player: ' Tab Tab Return
buttons=$(probe texts TForm1)
[[ $buttons == *$'\nStop\nStop && Clear list\n'* ]] || fail "after Play the buttons read: $buttons"
played_for() { [[ $(caption) == "Orvane soundtrack player: 0:00:0$1 (0:00:03)" ]]; }
wait_for "three seconds played" played_for 3 || fail "the caption did not reach 0:00:03: $(caption)"
sleep 1
kill -INT $recorder
wait $recorder
check=$(probe check played.raw complete 1:120000 2:88202 3:100000)
status=$?
echo "$check"
[[ $status -eq 0 ]] || fail "the recording is not the list, frame for frame"
[[ $(probe texts TForm1) == *$'\nStop\n'* ]] || fail "once played out, Button2 no longer offers Stop"

# Stop, then Play again and Stop in the middle of the second track: silence within 50 ms.
keys '^Orvane soundtrack player: ' Return
[[ $(caption) == "Orvane soundtrack player: 0:00:00 (0:00:03)" ]] || fail "after Stop the caption shows $(caption)"
parec --device=orvane_test.monitor --format=s16le --rate=22050 --channels=2 --latency-msec=10 \
  --raw "$runtime/stopped.raw" 2>"$runtime/parec.log" &
recorder=$!
session_track $recorder
wait_for "the recorder" test -s "$runtime/stopped.raw"
keys '^Orvane soundtrack player: ' Return
wait_for "a second played" played_for 1
sleep 0.4
# The recording's clock at Stop, in frames.
recorded_at_stop=$(($(stat -c %s "$runtime/stopped.raw") / 4))
xdotool key Return
sleep 1
kill -INT $recorder
wait $recorder
check=$(probe check stopped.raw stopped 1:120000 2:88202 3:100000)
[[ $? -eq 0 ]] || fail "the stopped recording is not the start of the list: $check"
last_end=$(echo "$check" | awk '$1 == "last" && $3 > m { m = $3 } END { print m + 0 }')
((last_end > 0)) || fail "nothing was heard of the second Play"
after_stop=$((last_end - recorded_at_stop))
echo "music recorded after Stop: $after_stop frames ($((after_stop * 1000 / 22050)) ms)"
((after_stop <= 1102)) || fail "music went on for $((after_stop * 1000 / 22050)) ms after Stop"
[[ $(probe texts TForm1) == *$'\nPlay\nClear list\n'* ]] || fail "after Stop the buttons read: $(probe texts TForm1)"

# Save list: Tab three times from Play to Save list; the dialog takes the name typed.
saved="$runtime/saved list.txt"
keys '^Orvane soundtrack player: ' Tab Tab Tab Return
wait_for "the save dialog" visible '^Save As$' || fail "no save dialog"
typed '^Save As$' "$(windows_path "$saved")"
keys '^Save As$' Return
wait_for "the saved list" test -s "$saved"
cmp -s "$saved" <(printf 'ABC_01\r\nabc_02\r\nabc_03\r\n') ||
  fail "Save list wrote: $(od -c "$saved" | head -n 5)"

# Load list of a file whose second name has no file (its group folder exists): every name is
# listed, the box tells of the missing one, the total counts the other two.
printf 'xyz_01\r\nxyz_02\r\n  abc_03\t\r\n\r\n' >"$runtime/missing.txt"
keys '^Orvane soundtrack player: ' shift+Tab Return
wait_for "the open dialog" visible '^Open$' || fail "no open dialog"
typed '^Open$' "$(windows_path "$runtime/missing.txt")"
keys '^Open$' Return
wait_for "the error box" visible '^orvane-player$' || fail "no box for the missing track"
told=$(probe texts orvane-player)
[[ $told == *"xyz_02 could not be opened: File not found. It stays in the list."* ]] ||
  fail "the box for the missing track reads: $told"
keys '^orvane-player$' Return
listed=$(probe list | tr '\n' ' ')
[[ $listed == "xyz_01 xyz_02 abc_03 " ]] || fail "the loaded list is: $listed"
wait_for "the loaded list's total" caption_is "Orvane soundtrack player: 0:00:00 (0:00:01)" ||
  fail "after the load the caption shows $(caption)"

# Enter with the focus in the play list adds the node selected in the tree (the group abc).
keys '^Orvane soundtrack player: ' shift+Tab shift+Tab shift+Tab Return
listed=$(probe list | tr '\n' ' ')
[[ $listed == "xyz_01 xyz_02 abc_03 ABC_01 abc_02 abc_03 " ]] || fail "Enter in the play list added: $listed"

# Play the loaded list: the entry whose file is missing is skipped, and told in a box while
# the music goes on behind it, the next track straight after the one before.
parec --device=orvane_test.monitor --format=s16le --rate=22050 --channels=2 --latency-msec=10 \
  --raw "$runtime/skipped.raw" 2>"$runtime/parec.log" &
recorder=$!
session_track $recorder
wait_for "the recorder" test -s "$runtime/skipped.raw"
keys '^Orvane soundtrack player: ' Tab Return
wait_for "the box for the skipped entry" visible '^orvane-player$' || fail "no box for the skipped entry"
told=$(probe texts orvane-player)
[[ $told == *"xyz_02 could not be played and was skipped: File not found."* ]] ||
  fail "the box for the skipped entry reads: $told"
# The music goes on behind the box, and on after it is closed mid-list; 468,202 bytes: 5 s.
wait_for "two seconds played" caption_is "Orvane soundtrack player: 0:00:02 (0:00:05)" ||
  fail "behind the box the caption reached only $(caption)"
[[ $(xdotool search --onlyvisible --name '^orvane-player$' | wc -l) -eq 1 ]] ||
  fail "not one box told of the skipped entry"
keys '^orvane-player$' Return
wait_for "five seconds played" caption_is "Orvane soundtrack player: 0:00:05 (0:00:05)" ||
  fail "after the box the caption reached only $(caption)"
sleep 1
kill -INT $recorder
wait $recorder
check=$(probe check skipped.raw complete 4:60000 3:100000 1:120000 2:88202 3:100000)
[[ $? -eq 0 ]] || fail "the list with a skipped entry did not play through: $check"
keys '^Orvane soundtrack player: ' Return  # Stop

# Help and About: four Tabs from Play to Help, one more to About.
keys '^Orvane soundtrack player: ' Tab Tab Tab Tab Return
wait_for "the Help box" visible '^Help$' || fail "no Help box"
help=$(probe texts Help)
[[ $help == *"Doubleclick (or press enter on) a sound file to add it to the player list."*"Doubleclick (or press enter on) a sound file group to add all files to the play list (ignoring transition files)"*"Press play to hear what you've added to the play list."* ]] ||
  fail "the Help box reads: $help"
keys '^Help$' Return
keys '^Orvane soundtrack player: ' Tab Return
wait_for "the About box" visible '^About$' || fail "no About box"
about=$(probe texts About)
[[ $about == *"Orvane soundtrack player"*"Version $version"* ]] || fail "the About box reads: $about"
keys '^About$' Return

# The width stays 468 whatever the sizing asks; the height follows, and the tree and the list
# with it, keeping their place below the labels.
read -r width height tree_height list_height <<<"$(probe geometry)"
[[ $width == 468 && $height == 332 && $tree_height == "$list_height" ]] ||
  fail "the window at start: $width x $height, tree $tree_height, list $list_height"
below=$((height - tree_height))
for asked in "600 500" "300 200" "468 700"; do
  probe size $asked
  read -r width height tree_height list_height <<<"$(probe geometry)"
  [[ $width == 468 && $height == "${asked#* }" && $tree_height == $((height - below)) &&
    $list_height == "$tree_height" ]] ||
    fail "asked for $asked: $width x $height, tree $tree_height, list $list_height"
done
probe maximize
read -r width height tree_height list_height <<<"$(probe geometry)"
[[ $width == 468 && $tree_height == $((height - below)) ]] || fail "maximised: $width x $height, tree $tree_height"

close_player $pid

# Copied into the game's folder and started from elsewhere, the player takes its own folder.
cp "$player" "$game/orvane-player.exe"
(cd "$runtime" && exec "$wine_run" "$prefix" "$game/orvane-player.exe") >"$runtime/player.log" 2>&1 &
started=$!
session_track $started
wait_for "the copied player's window" visible '^Orvane soundtrack player: ' || exit 1
[[ $(probe tree) == "$expected" ]] || fail "started from elsewhere, the copied player shows: $(probe tree)"

# Closed while it plays, the player falls silent at once and ends.
keys '^Orvane soundtrack player: ' Tab a b c Return Tab Tab
parec --device=orvane_test.monitor --format=s16le --rate=22050 --channels=2 --latency-msec=10 \
  --raw "$runtime/closed.raw" 2>"$runtime/parec.log" &
recorder=$!
session_track $recorder
wait_for "the recorder" test -s "$runtime/closed.raw"
xdotool key Return
wait_for "a second played" played_for 1
sleep 0.2
recorded_at_close=$(($(stat -c %s "$runtime/closed.raw") / 4))
xdotool key alt+F4
wait_for "the player to end" ended $started || fail "Alt+F4 did not end the playing player"
wait $started || fail "the playing player ended with $?: $(cat "$runtime/player.log")"
sleep 0.5
kill -INT $recorder
wait $recorder
check=$(probe check closed.raw stopped 1:120000 2:88202 3:100000)
[[ $? -eq 0 ]] || fail "what played before the close is not the start of the list: $check"
last_end=$(echo "$check" | awk '$1 == "last" && $3 > m { m = $3 } END { print m + 0 }')
((last_end > 0)) || fail "nothing was heard before the close"
after_close=$((last_end - recorded_at_close))
echo "music recorded after Alt+F4: $after_close frames ($((after_close * 1000 / 22050)) ms)"
((after_close <= 1102)) || fail "music went on for $((after_close * 1000 / 22050)) ms after Alt+F4"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
