#!/usr/bin/env bash
# `make deb`'s package, built by CPack from the build folder: its dependencies are run-time
# libraries that this machine can satisfy (no -dev package), it installs into a scratch root with
# dpkg, the program runs from there, it removes without leaving a file behind, and lintian finds
# no error in it (its warnings and notes are printed).
#   deb_test.sh <build folder> <version>
set -uo pipefail
source "$(dirname "$0")/checks.sh"
build=$(cd "${1:?build folder}" && pwd)
version=${2:?version}
require_tools cpack dpkg dpkg-deb dpkg-shlibdeps lintian
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# dpkg installs only as root; fakeroot stands in for it otherwise.
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v fakeroot >/dev/null || { echo "SKIPPED: not root and no fakeroot"; exit 77; }
  as_root=(fakeroot)
fi


cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$scratch"/out/orvane-player_"$version"_*.deb 2>/dev/null)
[[ -f $deb ]] || { cat "$scratch/cpack.log"; echo "FAIL: no orvane-player_${version}_*.deb"; exit 1; }

# Dependencies: what the program links, found by dpkg-shlibdeps, and nothing for building.
depends=$(dpkg-deb -f "$deb" Depends)
# The export's codec module brings libsndfile and libebur128.
for library in libc6 libqt6widgets6 libsdl2-2.0-0 libstdc++6 libsndfile1 libebur128-1; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
[[ $depends != *-dev* ]] || fail "Depends names a -dev package: $depends"
# Satisfiable here: apt would install the package alone.
apt-get install -s --no-install-recommends -o Debug::NoLocking=1 "$deb" >"$scratch/apt.log" 2>&1
[[ $? -eq 0 && $(grep '^Inst ' "$scratch/apt.log" | cut -d' ' -f2) == orvane-player ]] ||
  fail "its dependencies are not met by this machine: $(grep -E '^(Inst|E:)' "$scratch/apt.log")"

# A scratch root with an empty package database. Its dependencies are not there, so they are
# forced; the program runs on this machine's libraries.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg=("${as_root[@]}" dpkg --root="$root" --log="$scratch/dpkg.log" --force-depends)
"${dpkg[@]}" -i "$deb" >"$scratch/dpkg.out" 2>&1 || fail "dpkg -i: $(cat "$scratch/dpkg.out")"
status=$(dpkg --root="$root" -s orvane-player 2>&1 | grep '^Status:')
[[ $status == "Status: install ok installed" ]] || fail "not installed in the scratch root: $status"
out=$("$root/usr/bin/orvane-player" --version 2>&1)
[[ $out == "orvane-player (Orvane soundtrack player) $version" ]] ||
  fail "the installed program's --version: '$out'"
for file in usr/share/applications/org.orvane_player.Player.desktop \
  usr/share/metainfo/org.orvane_player.Player.metainfo.xml \
  usr/share/icons/hicolor/128x128/apps/org.orvane_player.Player.png \
  usr/share/man/man1/orvane-player.1.gz usr/share/doc/orvane-player/copyright; do
  [[ -f $root/$file ]] || fail "not in the package: $file"
done
"${dpkg[@]}" --purge orvane-player >"$scratch/dpkg.out" 2>&1 || fail "dpkg --purge: $(cat "$scratch/dpkg.out")"
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[[ -z $left ]] || fail "files left after purge: $left"

# lintian: no error; warnings and notes are shown for the log.
lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1
lintian_status=$?
grep -v 'running with root privileges' "$scratch/lintian.log"
[[ $lintian_status -eq 0 ]] || fail "lintian found errors (status $lintian_status)"

finish "deb"
