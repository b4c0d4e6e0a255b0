#!/usr/bin/env bash
# Installs the Debian 12 packages that the named groups need and that are missing, saying first
# what and why, one line per group. Uses sudo when not root; does nothing when all is there.
#
#   scripts/install-deps.sh [--installed FILE] GROUP...
#
#   run    build and run the player
#   test   the test suite (add it to run)
#   bench  the benchmarks (add it to run)
#   fuzz   the libFuzzer programs (add it to run)
#   deb    the Debian package, `make deb` (add it to run)
#   windows  the Windows program, cross-built (`make windows`)
#
# --installed FILE takes the installed packages from FILE (one name a line, '#' starts a comment)
# instead of asking dpkg, and only prints what would be installed.
#
# Sound servers: the tests and benchmarks need a PulseAudio-compatible server. Where one is
# installed (PulseAudio's `pulseaudio` or PipeWire's `pipewire-pulse`) nothing is added, since a
# second server fights the first for the session's socket; where none is, PulseAudio's is added.
# With CI=true (a CI machine, no desktop session) both PulseAudio's and PipeWire's servers are
# added, so the tests of each run. apt never removes anything here (--no-remove): it stops with
# an error instead.
set -euo pipefail

usage="usage: scripts/install-deps.sh [--installed FILE] {run|test|bench|fuzz|deb|windows}..."

declare -A group_packages group_why
group_why[run]="to build and run the player"
group_packages[run]="build-essential cmake pkg-config git qt6-base-dev qt6-base-dev-tools libgl-dev
  libsdl2-dev libpulse-dev libdbus-1-dev libwayland-dev librsvg2-bin
  libsndfile1-dev libflac-dev libogg-dev libopus-dev libebur128-dev libsoxr-dev"
group_why[windows]="to cross-build the Windows program"
# MinGW-w64's compiler of the POSIX threads variant, zip for the download, and the icon made
# from the SVG (rsvg, icotool).
windows_build="cmake make g++-mingw-w64-x86-64-posix zip librsvg2-bin icoutils"
group_packages[windows]=$windows_build
group_why[test]="for the tests"
# The tests of the Windows program too: built as `make windows` builds it, with GoogleTest's
# sources, and run under Wine.
group_packages[test]="libgtest-dev libgmock-dev
  xvfb xauth x11-apps x11-utils xdotool imagemagick fonts-dejavu-core
  sox libsox-fmt-pulse pulseaudio-utils flac opus-tools shntool loudgain ffmpeg
  desktop-file-utils xdg-utils appstream lintian dpkg-dev file fakeroot man-db libglib2.0-bin
  dbus at-spi2-core python3-pyatspi playerctl qt6-wayland weston xwayland openbox
  $windows_build wine wine64 googletest"
group_why[bench]="for the benchmarks"
# The benchmark build also builds the tests, and its runs use Xvfb, sox and a sound server;
# the window benchmark presses the player's keys with xdotool, on a session bus of its own.
group_packages[bench]="libbenchmark-dev libgtest-dev libgmock-dev libx11-dev libxdamage-dev xvfb
  sox libsox-fmt-pulse pulseaudio-utils flac xdotool dbus"
group_why[fuzz]="for the fuzzers (clang 14 with libFuzzer)"
group_packages[fuzz]="clang-14 libclang-rt-14-dev"
group_why[deb]="to build the Debian package"
# CPack looks for ELF files with `file` and takes their dependencies from dpkg-shlibdeps.
group_packages[deb]="dpkg-dev file"
# The groups whose runs start a private sound server.
declare -A needs_sound_server=([test]=1 [bench]=1)

# Installed packages that declare a conflict with PulseAudio's server in Debian 12: installing it
# next to them would remove them (and with them the desktop's PipeWire audio).
pulseaudio_conflicts=(pipewire-audio pipewire-alsa)

installed_list=
groups=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --installed)
      [[ $# -ge 2 ]] || { echo "$usage" >&2; exit 2; }
      installed_list=$2
      shift 2
      ;;
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "install-deps.sh: unknown option '$1'" >&2; echo "$usage" >&2; exit 2 ;;
    *)
      [[ -n ${group_packages[$1]+set} ]] || {
        echo "install-deps.sh: unknown group '$1' (run, test, bench, fuzz, deb, windows)" >&2
        exit 2
      }
      groups+=("$1")
      shift
      ;;
  esac
done
[[ ${#groups[@]} -gt 0 ]] || { echo "$usage" >&2; exit 2; }

declare -A installed
if [[ -n $installed_list ]]; then
  [[ -r $installed_list ]] || { echo "install-deps.sh: cannot read '$installed_list'" >&2; exit 2; }
  while read -r name _; do
    [[ -z $name || $name == \#* ]] && continue
    installed[${name%%:*}]=1
  done <"$installed_list"
else
  while IFS=$'\t' read -r status name; do
    [[ $status == *" installed" ]] && installed[$name]=1
  done < <(dpkg-query -W -f='${Status}\t${Package}\n' 2>/dev/null || true)
fi

# The sound server packages to add, and the reason given with them.
sound_packages=()
sound_note=
conflicting=()
for p in "${pulseaudio_conflicts[@]}"; do [[ -n ${installed[$p]+set} ]] && conflicting+=("$p"); done
if [[ ${CI:-} == true ]]; then
  sound_packages=(pipewire pipewire-pulse wireplumber)
  if [[ ${#conflicting[@]} -eq 0 ]]; then
    sound_packages=(pulseaudio "${sound_packages[@]}")
    sound_note="CI machine: PulseAudio's and PipeWire's sound servers, for the tests of each"
  else
    sound_note="CI machine: PipeWire's sound server; not PulseAudio's, which would remove ${conflicting[*]}"
  fi
elif [[ -n ${installed[pulseaudio]+set} ]]; then
  sound_note="the tests use the installed PulseAudio server"
elif [[ -n ${installed[pipewire-pulse]+set} ]]; then
  sound_note="the tests use the installed PipeWire server (pipewire-pulse)"
elif [[ ${#conflicting[@]} -gt 0 ]]; then
  sound_packages=(pipewire-pulse)
  sound_note="PipeWire's PulseAudio-compatible server; PulseAudio's would remove ${conflicting[*]}"
else
  sound_packages=(pulseaudio)
  sound_note="PulseAudio's sound server, as no PulseAudio-compatible one is installed"
fi

declare -A chosen
missing=()
plan=()
for group in "${groups[@]}"; do
  wanted=(${group_packages[$group]})
  note=${group_why[$group]}
  [[ -n ${needs_sound_server[$group]+set} ]] && wanted+=("${sound_packages[@]}")
  new=()
  for p in "${wanted[@]}"; do
    [[ -n ${installed[$p]+set} || -n ${chosen[$p]+set} ]] && continue
    chosen[$p]=1
    new+=("$p")
  done
  [[ ${#new[@]} -eq 0 ]] && continue
  # The sound server's reason goes with the first group that needs one.
  if [[ -n ${needs_sound_server[$group]+set} && -z ${sound_told:-} ]]; then
    note+="; $sound_note"
    sound_told=1
  fi
  missing+=("${new[@]}")
  plan+=("$group: ${new[*]} -- $note")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0
printf '%s\n' "${plan[@]}"
[[ -n $installed_list ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another apt or dpkg run (an unattended upgrade, say) instead of failing at once.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq
"${sudo[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends --no-remove \
  "${missing[@]}"
