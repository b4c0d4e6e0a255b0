#!/usr/bin/env bash
# Asks apt itself what installing scripts/install-deps.sh's selection would do on each machine in
# machines/, without installing anything: apt simulates (-s) against a package database made for
# that machine, whose entries carry the real packages' versions and conflicts. Every group is
# asked for, with and without CI=true; no row may remove a package, and where a
# PulseAudio-compatible server is installed none may be added.
# Exits 77 (skipped) when apt has no package lists (run apt-get update).
#   deps_apt_simulation_test.sh <install-deps.sh>
set -uo pipefail
source "$(dirname "$0")/checks.sh"
script=${1:?install-deps.sh}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-apt-sim-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! apt-cache show --no-all-versions pipewire-alsa pulseaudio >/dev/null 2>&1; then
  echo "SKIPPED: apt has no package lists; run apt-get update"
  exit 77
fi

# A dpkg status database in which the listed packages are installed. Dependencies are left out,
# so the machine is consistent as it stands; what apt must add or remove for the new packages
# follows from their own dependencies and from the conflicts on both sides.
status_for() {
  grep -v '^#' "$1" | cut -d: -f1 | xargs apt-cache show --no-all-versions 2>/dev/null | awk '
    /^[A-Za-z-]+:/ { keep = $1 ~ /^(Package|Version|Architecture|Multi-Arch|Essential|Conflicts|Breaks|Provides|Replaces):$/ }
    /^$/ { print "Status: install ok installed" }
    keep || /^$/ { print }'
}

for list in "$here"/machines/*.txt; do
  machine=$(basename "$list" .txt)
  status_for "$list" >"$scratch/$machine.status"
  for ci in "" true; do
    label="$machine, CI=${ci:-unset}"
    packages=$(CI=$ci "$script" --installed "$list" run test bench fuzz deb |
      sed -E 's/^[a-z]+: (.*) -- .*$/\1/')
    apt-get install -s --no-install-recommends -o Debug::NoLocking=1 \
      -o Dir::State::status="$scratch/$machine.status" $packages >"$scratch/sim" 2>&1
    status=$?
    problem=
    [[ $status -eq 0 ]] || problem+="apt refuses (status $status); "
    grep -q '^Remv ' "$scratch/sim" && problem+="it would remove: $(grep '^Remv ' "$scratch/sim" | cut -d' ' -f2 | tr '\n' ' '); "
    if [[ -z $ci ]] && grep -qxE 'pulseaudio|pipewire-pulse' <(grep -v '^#' "$list" | cut -d: -f1); then
      # "Inst NAME (version" is a new package; "Inst NAME [installed] (version" a reinstall.
      added=$(grep -oE '^Inst (pulseaudio|pipewire-pulse|pipewire|wireplumber) \(' "$scratch/sim" |
        cut -d' ' -f2 | tr '\n' ' ')
      [[ -n $added ]] && problem+="a second sound server would come: $added; "
    fi
    if [[ -n $problem ]]; then
      fail "$label: $problem"
      grep -E '^(E:|Remv|  )' "$scratch/sim" | head -20
    else
      echo "ok: $label: $(grep -c '^Inst ' "$scratch/sim") packages to add, none removed"
    fi
  done
done
finish "apt simulation"
