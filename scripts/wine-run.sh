#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, in a Wine prefix of the build's own, made
# quietly the first time: no Wine messages, no Mono or Gecko installer, no window of Wine's own.
# CTest runs every Windows test through it (the cross build's CMAKE_CROSSCOMPILING_EMULATOR).
#
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]" >&2; exit 2; }
prefix=$(realpath -m "$1")
shift

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
# Without these Wine offers to download its .NET and HTML engines when a prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
[[ -x $wine ]] || { echo "wine-run.sh: Wine is not installed (scripts/install-deps.sh windows)" >&2; exit 1; }

# Tests start side by side: the first one makes the prefix, the others wait for it.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ ! -f $prefix/system.reg ]]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
  # A program that crashes prints Wine's report and ends: no crash dialog waits for a click.
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 || true
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  WINEPREFIX=$prefix "$wineserver" --wait || true
  [[ -f $prefix/system.reg ]] || { echo "wine-run.sh: could not make the Wine prefix $prefix" >&2; exit 1; }
fi
flock -u 9
exec 9>&-

exec "$wine" "$@"
