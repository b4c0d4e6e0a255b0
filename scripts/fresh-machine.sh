#!/usr/bin/env bash
# The first run on a fresh machine, as a newcomer meets it. Makes a Debian 12 root with
# debootstrap (minbase, plus make, git, sudo, g++ and cmake) with an ordinary user who has
# password-less sudo, and runs each README command as that user, FIRST, in its own pristine copy
# of the root, on a fresh clone of REPO:
#   run       make run, until the player's window shows (on an Xvfb display of this machine)
#   test      make test
#   install   make install PREFIX=~/.local, then ~/.local/bin/orvane-player --version
#   deb       make deb, then the package is there
#   windows   make windows, then the .exe (needing no DLL of the toolchain) and its zip are there
# With --pipewire the root first gets PipeWire's audio as a GNOME desktop has it (pipewire-audio,
# wireplumber), and each command must also leave its sound packages exactly as they were.
#
#   scripts/fresh-machine.sh [--pipewire] [REPO] [COMMAND...]      (default: all five commands)
#
# Needs root (debootstrap, chroot, bind mounts), the network to Debian's archive, and about 8 GB
# a mode under FRESH_WORK (default /tmp/fresh-machine), which stays for the next run. The
# commands run side by side, each installing its own packages; expect 4 to 6 minutes a mode.
# Prints a line per command as it ends and a last line "fresh-machine: run=PASS test=PASS ...",
# and exits 0 only when every command passed. The logs
# stay in FRESH_WORK. Not part of `make test`: run it whenever the build, the presets, the
# Makefile or scripts/install-deps.sh change.
set -u
audio=plain
if [[ ${1:-} == --pipewire ]]; then audio=pipewire; shift; fi
repo=$(realpath "${1:-$PWD}")
shift || true
commands=("$@")
((${#commands[@]})) || commands=(run test install deb windows)
for c in "${commands[@]}"; do
  [[ $c =~ ^(run|test|install|deb|windows)$ ]] || { echo "fresh-machine: unknown command '$c'" >&2; exit 2; }
done
[[ $(id -u) -eq 0 ]] || { echo "fresh-machine: needs root (debootstrap, chroot)" >&2; exit 2; }
git -C "$repo" rev-parse --git-dir >/dev/null 2>&1 || { echo "fresh-machine: $repo is no git clone" >&2; exit 2; }

work=${FRESH_WORK:-/tmp/fresh-machine}
base=$work/base-$audio
mirror=${FRESH_MIRROR:-$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian}
mkdir -p "$work"

# This machine's own tools for the check: debootstrap, and an X server and xdotool for `run`.
host_tools=()
command -v debootstrap >/dev/null || host_tools+=(debootstrap)
command -v Xvfb >/dev/null || host_tools+=(xvfb)
command -v xdotool >/dev/null || host_tools+=(xdotool)
if ((${#host_tools[@]})); then
  echo "fresh-machine: installing ${host_tools[*]} on this machine for the check"
  apt-get update -qq && apt-get install -y -qq --no-install-recommends --no-remove "${host_tools[@]}" >/dev/null ||
    { echo "fresh-machine: could not install ${host_tools[*]}" >&2; exit 1; }
fi

mounted=()
mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
# ROOT [x]: the kernel's file systems; with x also this machine's X socket folder, which only
# `run` needs (a copy's tests start X servers of their own, whose sockets must stay in it).
mount_into() {
  local root=$1 m folders=(proc sys dev)
  [[ ${2:-} == x ]] && folders+=(tmp/.X11-unix)
  for m in "${folders[@]}"; do
    mkdir -p "$root/$m"
    mount --rbind "/$m" "$root/$m" && mount --make-rslave "$root/$m" && mounted+=("$root/$m")
  done
}
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R -l "${mounted[$i]}" 2>/dev/null; done
  mounted=()
}
trap 'unmount_all; kill $(jobs -p) 2>/dev/null' EXIT

as_user() {  # ROOT SCRIPT: SCRIPT as the ordinary user inside ROOT, with a login's environment
  chroot "$1" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/newcomer \
    USER=newcomer LOGNAME=newcomer SHELL=/bin/bash LANG=C.UTF-8 TERM=dumb ${DISPLAY_FOR_USER:+DISPLAY=$DISPLAY_FOR_USER} \
    /bin/su newcomer -s /bin/bash -c "$2"
}

# ROOT: the installed packages that make up the sound system (its servers, session manager,
# plugins and their libraries), one a line. Client libraries and tools (libpulse0, libpulse-dev,
# pulseaudio-utils) are not part of it: building and testing the player needs them.
sound_packages() {
  chroot "$1" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 2>/dev/null |
    awk '$1 ~ /^ii/ && $2 ~ /^(pulseaudio|pulseaudio-module-.*|pipewire.*|libpipewire.*|libspa-.*|wireplumber|libwireplumber.*|jackd.*|alsa-.*)$/ {print $2}' |
    sort
}
all_packages() {  # ROOT: every installed package
  chroot "$1" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 2>/dev/null | awk '$1 ~ /^ii/ {print $2}' | sort
}

if [[ ! -e $base/home/newcomer/.ready ]]; then
  echo "fresh-machine: making the base root in $base ($audio)"
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$work/base-$audio.log" 2>&1 ||
    { tail -n 3 "$work/base-$audio.log"; echo "fresh-machine: debootstrap failed"; exit 1; }
  extra=""
  [[ $audio == pipewire ]] && extra="pipewire-audio wireplumber"
  mount_into "$base"
  cp /etc/resolv.conf "$base/etc/resolv.conf" 2>/dev/null
  chroot "$base" /bin/bash -c "export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq make git sudo g++ cmake ca-certificates $extra >/dev/null &&
    useradd -m -s /bin/bash newcomer && echo 'newcomer ALL=(ALL) NOPASSWD:ALL' >/etc/sudoers.d/newcomer &&
    touch /home/newcomer/.ready" >>"$work/base-$audio.log" 2>&1 ||
    { tail -n 3 "$work/base-$audio.log"; unmount_all; echo "fresh-machine: the base tools failed to install"; exit 1; }
  unmount_all
fi

# check COMMAND: one command in a pristine copy; writes PASS or FAIL to $work/COMMAND.result
check() {
  local c=$1 uid=$2 root=$work/$audio-$1 log=$work/$audio-$1.log verdict=FAIL
  rm -rf "$root"
  cp -a "$base" "$root"
  # A user id of each copy's own, so that what a copy leaves running can be ended by it alone.
  chroot "$root" usermod -u "$uid" newcomer &&
    git clone -q "$repo" "$root/home/newcomer/project" && chroot "$root" chown -R newcomer: /home/newcomer/project
  # As a booted Debian makes it (x11-common's tmpfiles entry): anyone's X server may put its
  # socket there.
  mkdir -p "$root/tmp/.X11-unix" && chmod 1777 "$root/tmp/.X11-unix"
  if [[ $c == run ]]; then mount_into "$root" x; else mount_into "$root"; fi
  local before everything
  before=$(sound_packages "$root")
  everything=$(all_packages "$root")
  case $c in
    run)
      # A display of its own on this machine, so the root needs no X server of its own: what
      # `make run` installs must be enough for the window.
      local display=:$((70 + RANDOM % 20)) xvfb
      Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/$audio-xvfb.log" 2>&1 &
      xvfb=$!
      sleep 1
      DISPLAY_FOR_USER=$display as_user "$root" 'cd ~/project && exec make run' >"$log" 2>&1 &
      local make=$! i
      for ((i = 0; i < 2400; i++)); do
        if DISPLAY=$display xdotool search --name '^Orvane soundtrack player: ' >/dev/null 2>&1; then
          verdict=PASS
          echo "the window showed after $((i / 2)) s" >>"$log"
          break
        fi
        kill -0 "$make" 2>/dev/null || { echo "make run ended without a window" >>"$log"; break; }
        sleep 0.5
      done
      pkill -TERM -U "$uid" 2>/dev/null
      sleep 1
      pkill -KILL -U "$uid" 2>/dev/null
      kill "$xvfb" 2>/dev/null
      wait "$make" "$xvfb" 2>/dev/null
      ;;
    test) as_user "$root" 'cd ~/project && make test' >"$log" 2>&1 && verdict=PASS ;;
    install)
      as_user "$root" 'cd ~/project && make install PREFIX=~/.local && ~/.local/bin/orvane-player --version' \
        >"$log" 2>&1 && verdict=PASS
      ;;
    deb) as_user "$root" 'cd ~/project && make deb && ls build/package/orvane-player_*.deb' >"$log" 2>&1 && verdict=PASS ;;
    windows)
      as_user "$root" 'cd ~/project && make windows && ls -l build-windows/orvane-player.exe \
          build-windows/orvane-player-*-windows-x64.zip &&
        ! x86_64-w64-mingw32-objdump -p build-windows/orvane-player.exe |
          grep -iE "DLL Name: (libstdc|libgcc|libwinpthread)"' >"$log" 2>&1 && verdict=PASS
      ;;
  esac
  # Set-up installs; it never removes a package, and on a desktop's sound system it adds nothing.
  local removed
  removed=$(comm -23 <(echo "$everything") <(all_packages "$root") | tr '\n' ' ')
  [[ -z $removed ]] || { verdict=FAIL; echo "packages were removed: $removed" >>"$log"; }
  if [[ $audio == pipewire ]]; then
    local after
    after=$(sound_packages "$root")
    if [[ $after != "$before" ]]; then
      verdict=FAIL
      echo "the sound system's packages changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')" >>"$log"
    fi
  fi
  unmount_all
  echo "$verdict" >"$work/$audio-$c.result"
  echo "$c: $verdict (log $log)"
  [[ $verdict == PASS ]] || tail -n 8 "$log" | sed 's/^/    /'
}

declare -A uids=([run]=4241 [test]=4242 [install]=4243 [deb]=4244 [windows]=4245)
for c in "${commands[@]}"; do
  rm -f "$work/$audio-$c.result"
  check "$c" "${uids[$c]}" &
done
wait

line="fresh-machine ($audio):"
ok=1
for c in "${commands[@]}"; do
  r=$(cat "$work/$audio-$c.result" 2>/dev/null || echo FAIL)
  line+=" $c=$r"
  [[ $r == PASS ]] || ok=0
done
echo "$line"
((ok))
