#!/usr/bin/env bash
# What scripts/install-deps.sh would install, for each command's groups, on the machines in
# machines/: a GNOME desktop on PipeWire's audio, an Xfce desktop on PulseAudio's server, a
# machine with PipeWire's ALSA plug-in only, and a bare one. Nothing is installed: the script
# reads the machine's list (--installed), and its real mode runs against stand-ins for dpkg-query,
# apt-get and sudo that only record what they were asked.
#   deps_selection_test.sh <install-deps.sh>
set -uo pipefail
source "$(dirname "$0")/checks.sh"
script=${1:?install-deps.sh}
here=$(cd "$(dirname "$0")" && pwd)
machines=$here/machines
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-deps-XXXXXX")
trap 'rm -rf "$scratch"' EXIT


sound="pulseaudio pipewire pipewire-pulse wireplumber"

# machine | CI | groups | must select | must not select
cases=(
  "pipewire-desktop   | -    | run           | libpulse-dev qt6-base-dev libsdl2-dev pkg-config librsvg2-bin libsndfile1-dev libebur128-dev libsoxr-dev libflac-dev libogg-dev libopus-dev | libgtest-dev clang-14 libbenchmark-dev xvfb flac opus-tools $sound"
  "pipewire-desktop   | -    | run test      | libgtest-dev xvfb lintian playerctl sox flac opus-tools | clang-14 libbenchmark-dev $sound"
  "pipewire-desktop   | -    | run bench     | libbenchmark-dev libx11-dev                             | lintian $sound"
  "pipewire-desktop   | -    | run fuzz      | clang-14 libclang-rt-14-dev                             | libgtest-dev $sound"
  "pipewire-desktop   | true | run test      | libgtest-dev                                            | $sound"
  "pulseaudio-desktop | -    | run test      | libgtest-dev appstream                                  | $sound"
  "pulseaudio-desktop | -    | run bench     | libbenchmark-dev                                        | $sound"
  "pulseaudio-desktop | true | run test      | pipewire-pulse wireplumber                              | pulseaudio pipewire"
  "pulseaudio-desktop | false | run test     | libgtest-dev                                            | $sound"
  "bare               | false | run test     | pulseaudio pulseaudio-utils                             | pipewire pipewire-pulse wireplumber"
  "pipewire-alsa-only | -    | run test      | pipewire-pulse                                          | pulseaudio pipewire wireplumber"
  "pipewire-alsa-only | true | run test      | pipewire-pulse                                          | pulseaudio"
  "bare               | -    | run           | build-essential cmake libpulse-dev                      | libgtest-dev clang-14 $sound"
  "bare               | -    | run test      | pulseaudio pulseaudio-utils desktop-file-utils          | pipewire pipewire-pulse wireplumber"
  "bare               | -    | run bench     | pulseaudio libbenchmark-dev                             | pipewire pipewire-pulse"
  "bare               | -    | run fuzz      | clang-14                                                | $sound"
  "bare               | -    | run deb       | dpkg-dev file                                           | libgtest-dev lintian $sound"
  "bare               | true | run test      | $sound                                                  | clang-14"
  "bare               | true | run test bench fuzz deb | $sound clang-14 libbenchmark-dev dpkg-dev       | "
)

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }

# The packages of a plan: the words between "GROUP: " and " -- " of each line.
plan_packages() { sed -E 's/^[a-z]+: (.*) -- .*$/\1/' "$1" | tr ' ' '\n' | grep -v '^$'; }

for row in "${cases[@]}"; do
  IFS='|' read -r machine ci groups want unwanted <<<"$row"
  machine=$(trim "$machine") ci=$(trim "$ci") groups=$(trim "$groups")
  [[ $ci == - ]] && ci=
  label="$machine, CI=${ci:-unset}, groups: $groups"
  list=$machines/$machine.txt
  out=$scratch/out
  if ! CI=$ci "$script" --installed "$list" $groups >"$out" 2>"$scratch/err"; then
    fail "$label: exit status $?: $(cat "$scratch/err")"
    continue
  fi
  # One line per group with something to install, in the order asked, each with its reason.
  expected_order=$(for g in $groups; do grep -q "^$g: " "$out" && echo "$g"; done)
  [[ $(cut -d: -f1 "$out") == "$expected_order" ]] || fail "$label: lines not one per group in order:
$(cat "$out")"
  grep -vqE '^[a-z]+: [a-z0-9.+-]+( [a-z0-9.+-]+)* -- [^ ].*$' "$out" &&
    fail "$label: a line is not 'group: packages -- why': $(grep -vE ' -- ' "$out")"
  selected=" $(plan_packages "$out" | tr '\n' ' ') "
  [[ $(plan_packages "$out" | sort | uniq -d) == "" ]] || fail "$label: a package is named twice"
  for p in $want; do [[ $selected == *" $p "* ]] || fail "$label: $p not selected"; done
  for p in $unwanted; do [[ $selected == *" $p "* ]] && fail "$label: $p selected"; done
  for p in $selected; do cut -d: -f1 "$list" | grep -qxF "$p" && fail "$label: installed $p selected again"; done
done

# A machine that has everything already: no output at all, and success.
CI=true "$script" --installed "$machines/bare.txt" run test bench fuzz deb >"$scratch/plan" ||
  fail "full plan for the bare machine failed"
{ cat "$machines/bare.txt"; plan_packages "$scratch/plan"; } >"$scratch/complete.txt"
out=$(CI=true "$script" --installed "$scratch/complete.txt" run test bench fuzz deb 2>&1)
[[ $? -eq 0 && -z $out ]] || fail "complete machine: expected silence, got: $out"

# Bad requests: a clear line on stderr, exit status 2, nothing on stdout.
for args in "" "tests" "run --bogus" "--installed"; do
  "$script" $args >"$scratch/out" 2>"$scratch/err"
  status=$?
  [[ $status -eq 2 && ! -s $scratch/out && -s $scratch/err ]] ||
    fail "'install-deps.sh $args': status $status, stdout '$(cat "$scratch/out")', stderr '$(cat "$scratch/err")'"
done
"$script" --installed "$scratch/no-such-list" run >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "an unreadable list is not refused"

# The real mode, against stand-ins: the installed packages come from dpkg-query, apt is called
# only when something is missing, with exactly the plan's packages, and never allowed to remove.
bin=$scratch/bin
mkdir -p "$bin"
cat >"$bin/dpkg-query" <<EOF
#!/bin/sh
grep -v '^#' "\$FAKE_INSTALLED" | cut -d: -f1 | sed 's/^/install ok installed\t/'
echo "deinstall ok config-files	pulseaudio"
EOF
printf '#!/bin/sh\necho "$*" >>"%s/apt.log"\n' "$scratch" >"$bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
chmod +x "$bin"/*
for machine in pipewire-desktop bare; do
  rm -f "$scratch/apt.log"
  FAKE_INSTALLED=$machines/$machine.txt PATH=$bin:$PATH CI= "$script" run test >"$scratch/out" 2>&1 ||
    fail "real mode on $machine failed: $(cat "$scratch/out")"
  CI= "$script" --installed "$machines/$machine.txt" run test >"$scratch/expected"
  grep -v '^apt-get' "$scratch/out" | diff -u "$scratch/expected" - >/dev/null ||
    fail "real mode on $machine printed another plan: $(cat "$scratch/out")"
  install_line=$(grep -E '(^| )install ' "$scratch/apt.log")
  [[ $install_line == *--no-remove* && $install_line == *--no-install-recommends* ]] ||
    fail "real mode on $machine: apt-get not told --no-remove --no-install-recommends: $install_line"
  [[ $(echo "${install_line#* install }" | tr ' ' '\n' | grep -v '^-' | sort) == \
     $(plan_packages "$scratch/expected" | sort) ]] ||
    fail "real mode on $machine installs other packages than planned: $install_line"
done
# A package left only as configuration files (pulseaudio above) is not installed.
FAKE_INSTALLED=$machines/bare.txt PATH=$bin:$PATH CI= "$script" test | grep -q ' pulseaudio ' ||
  fail "a removed package's leftover configuration counts as installed"
rm -f "$scratch/apt.log"
FAKE_INSTALLED=$scratch/complete.txt PATH=$bin:$PATH CI=true "$script" run test bench fuzz deb \
  >"$scratch/out" 2>&1
[[ ! -e $scratch/apt.log && ! -s $scratch/out ]] ||
  fail "real mode with everything installed still ran apt or printed: $(cat "$scratch/out")"

finish "package selection"
