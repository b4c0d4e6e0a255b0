#!/usr/bin/env bash
# `cmake --install` into a scratch prefix, then what a desktop and a person see of it: every file
# at its freedesktop place, the desktop entry and metainfo as their validators judge them, the
# icons' sizes, the manual page, folders left to the file manager, the desktop entry starting
# the installed program on the folder it is given, and the program's command line.
#   install_test.sh <build folder> <version>
set -uo pipefail
source "$(dirname "$0")/checks.sh"
build=${1:?build folder}
version=${2:?version}
id=org.orvane_player.Player
require_tools desktop-file-validate update-desktop-database appstreamcli identify man gio
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix


DESTDIR= cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "FAIL: cmake --install"; exit 1; }

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
program=$prefix/bin/orvane-player
expected="bin/orvane-player
lib/orvane-player/output/liborvane-export-codecs.so
lib/orvane-player/output/liborvane-output-pulse.so
lib/orvane-player/output/liborvane-output-sdl.so
share/applications/$id.desktop
share/doc/orvane-player/changelog.gz
share/doc/orvane-player/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/orvane-player.1.gz
share/metainfo/$id.metainfo.xml"
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$expected" ]] || fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$installed"))"
[[ -x $program ]] || fail "the program is not executable"

# The desktop entry and the metainfo, as their own validators see them.
out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $out ]] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
grep -qx 'Exec=orvane-player --find-game %f' "$desktop" ||
  fail "the entry does not run 'orvane-player --find-game %f'"
! grep -q '^MimeType=' "$desktop" || fail "the entry declares types to open: $(grep '^MimeType=' "$desktop")"
# The window's WM_CLASS (checked in app.DesktopStart).
grep -qx "StartupWMClass=orvane-player" "$desktop" ||
  fail "the entry's StartupWMClass is not the window's WM_CLASS, orvane-player"
grep -qx "Icon=$id" "$desktop" || fail "the entry's icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not name the installed entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

for px in 48 64 128 256; do
  size=$(identify -format '%m %w %h' "$prefix/share/icons/hicolor/${px}x$px/apps/$id.png" 2>&1)
  [[ $size == "PNG $px $px" ]] || fail "the ${px} px icon is '$size'"
done
size=$(identify -format '%w %h' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" 2>&1)
[[ $size == "128 128" ]] || fail "the SVG icon does not render at 128 px: $size"

# The manual page: no complaint from man, and the version of the program it documents.
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/orvane-player.1.gz" \
  2>"$scratch/man.err")
[[ ! -s $scratch/man.err ]] || fail "man warns: $(cat "$scratch/man.err")"
[[ $page == *"orvane-player $version"* && $page == *"--version"* && $page == *"GAME_FOLDER"* ]] ||
  fail "the manual page does not document orvane-player $version: $page"
# Each example is a paragraph of its own: its command stands alone at the tag's indent, and no
# command runs on inside another example's text.
examples=$(sed -n '/^EXAMPLES$/,/^[A-Z]/p' <<<"$page")
[[ $(grep -c '^       orvane-player' <<<"$examples") -eq 3 &&
  $(grep -c '^              .*orvane-player' <<<"$examples") -eq 0 ]] ||
  fail "the manual page's examples run into each other: $examples"

# Folders stay with the file manager: with a file manager's entry whose name sorts after ours,
# the database and the default for folders name the file manager alone.
update-desktop-database "$prefix/share/applications" 2>&1 || fail "update-desktop-database"
[[ ! -s $prefix/share/applications/mimeinfo.cache ]] ||
  ! grep -q "$id" "$prefix/share/applications/mimeinfo.cache" ||
  fail "the desktop database lists the entry: $(cat "$prefix/share/applications/mimeinfo.cache")"
rm -f "$prefix/share/applications/mimeinfo.cache"
data=$scratch/xdg-data
mkdir -p "$data/applications" "$scratch/fm-bin"
cp "$desktop" "$data/applications/"
printf '#!/bin/sh\nexit 0\n' >"$scratch/fm-bin/zz-files"
chmod +x "$scratch/fm-bin/zz-files"
printf '[Desktop Entry]\nType=Application\nName=Files\nExec=zz-files %%U\nMimeType=inode/directory;\n' \
  >"$data/applications/zz-files.desktop"
update-desktop-database "$data/applications" 2>&1 || fail "update-desktop-database"
folders=(env PATH="$scratch/fm-bin:$prefix/bin:$PATH" XDG_DATA_HOME=$data XDG_DATA_DIRS=$scratch/none
  XDG_CONFIG_HOME=$scratch/none XDG_CONFIG_DIRS=$scratch/none)
handlers=$("${folders[@]}" gio mime inode/directory 2>&1)
[[ $handlers == *"zz-files.desktop"* && $handlers != *"$id"* ]] ||
  fail "folders do not stay with the file manager: $handlers"
if command -v xdg-mime >/dev/null; then
  default=$("${folders[@]}" XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default inode/directory 2>&1)
  [[ $default == zz-files.desktop ]] || fail "xdg-mime's default for folders is '$default'"
fi
rm -rf "$data"

# The program itself, with no display and SDL's disk driver: a window would need a display, and
# an opened sound device would leave its file, so neither may happen for these.
run() {
  rm -f "$scratch/device"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$scratch/device" "$@" >"$scratch/stdout" 2>"$scratch/stderr"
  status=$?
  [[ ! -e $scratch/device ]] || fail "$*: the sound device was opened"
}
run "$program" --version
[[ $status -eq 0 && $(cat "$scratch/stdout") == "orvane-player (Orvane soundtrack player) $version" &&
  ! -s $scratch/stderr ]] || fail "--version: status $status, '$(cat "$scratch/stdout" "$scratch/stderr")'"
run "$program" --help
[[ $status -eq 0 && $(head -n1 "$scratch/stdout") == "Usage: orvane-player [OPTION]... [GAME_FOLDER]" &&
  ! -s $scratch/stderr ]] || fail "--help: status $status, '$(cat "$scratch/stdout" "$scratch/stderr")'"
touch "$scratch/a file"
mkdir "$scratch/game"
for args in "--bogus" "$scratch/missing" "$scratch/a file" "$scratch/game|$scratch/game"; do
  IFS='|' read -r -a argv <<<"$args"
  run "$program" "${argv[@]}"
  [[ $status -eq 2 && ! -s $scratch/stdout && $(wc -l <"$scratch/stderr") -eq 1 ]] ||
    fail "'${argv[*]}': status $status, stdout '$(cat "$scratch/stdout")', stderr '$(cat "$scratch/stderr")'"
done
"$program" --version >/dev/full 2>"$scratch/stderr"
[[ $? -eq 1 && $(cat "$scratch/stderr") == "orvane-player: write error: "* ]] ||
  fail "a failed write of --version is not reported: $(cat "$scratch/stderr")"

# The desktop entry starts the installed program on the path it is given, spaces and all: a file
# is refused with a line that names it.
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$prefix/bin:$PATH" gio launch "$desktop" "$scratch/a file" \
  2>"$scratch/launched" || fail "gio launch failed: $(cat "$scratch/launched")"
for _ in $(seq 100); do [[ -s $scratch/launched ]] && break; sleep 0.05; done
[[ $(cat "$scratch/launched") == "orvane-player: '$scratch/a file' is not a folder" ]] ||
  fail "the entry did not pass the path to the program: '$(cat "$scratch/launched")'"

finish "install"
