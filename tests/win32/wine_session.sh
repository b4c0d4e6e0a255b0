# Sourced after tests/support/test_session.sh by the scripts that run the Windows program under
# Wine: a private PulseAudio server with a null sink at 22,050 Hz, which Wine's PulseAudio
# driver reaches and nothing else.

# Starts the server in $runtime/pulse and points this shell's clients (Wine, parec) at it.
start_pulse_server() {
  mkdir -p "$runtime/pulse"
  echo "autospawn = no" >"$runtime/client.conf"
  export XDG_RUNTIME_DIR=$runtime PULSE_RUNTIME_PATH=$runtime/pulse
  export PULSE_SERVER=unix:$runtime/pulse/native PULSE_CLIENTCONFIG=$runtime/client.conf
  pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=no \
    --disallow-exit --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=orvane_test rate=22050 format=s16le channels=2" \
    -L "module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1" \
    2>"$runtime/pulse.log" &
  session_track $!
  wait_for "the sound server" sink_ready || { cat "$runtime/pulse.log"; exit 1; }
}
sink_ready() { pactl info 2>/dev/null | grep -q 'Default Sink: orvane_test'; }

# Wine's windows as windows of its own, not handed to a window manager: the tests' X server runs
# none, and Wine, closing a managed window (a message box), waits up to 2 s for a manager to
# withdraw it, its thread held all the while: no tick, so the music ran dry behind the box.
# Usage: unmanaged_windows <wine-run.sh> <prefix>
unmanaged_windows() {
  "$1" "$2" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    { echo "could not set Wine's X11 driver to unmanaged windows"; exit 1; }
}

# Ends every program of the Wine prefix, and its server: what an earlier test left there (a
# virtual desktop of the screenshot's, whose size a later window would be held to) goes with it.
# Usage: end_wine_programs <prefix>
end_wine_programs() {
  local wineserver
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  WINEPREFIX=$(realpath -m "$1") "$wineserver" -k >/dev/null 2>&1 || true
  WINEPREFIX=$(realpath -m "$1") "$wineserver" -w >/dev/null 2>&1 || true
}

# Skips the test (77) when a tool it needs is missing, saying why. PulseAudio's own server is
# one of them (the Windows program plays into a private one); where PipeWire's serves the desktop,
# installing it would remove PipeWire's audio, so the skip says that nothing needs doing.
# Usage: require_tools <tool>...
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [[ $tool == pulseaudio ]]; then
      echo "SKIPPED: not needed: PulseAudio's own server is not installed, and the Windows window's" \
        "tests play into a private one; nothing needs doing (where PipeWire serves the desktop," \
        "installing pulseaudio would remove pipewire-audio and pipewire-alsa)"
    else
      echo "SKIPPED: '$tool' not found (scripts/install-deps.sh)"
    fi
    exit 77
  done
}
