#!/usr/bin/env bash
# Prints one line for each test that the last CTest run skipped, with the reason the test gave
# (GoogleTest's skip message, Qt Test's SKIP line, or a script's "SKIPPED: ..." line), so that a
# run by an ordinary user says which tests only root can run, a machine without PipeWire which
# tests need it, and a PipeWire desktop why PulseAudio's own server's tests skip there.
#   tests/skip_reasons.sh BUILD_FOLDER
log=${1:?build folder}/Testing/Temporary/LastTest.log
[[ -r $log ]] || exit 0
awk '
  function flush() {
    if (name != "" && skipped) {
      if (reason == "") reason = "(no reason given)"
      if (length(reason) > 200) reason = substr(reason, 1, 197) "..."
      printf "skipped: %s: %s\n", name, reason
    }
    name = ""; skipped = 0; reason = ""; take = 0
  }
  /^[0-9]+\/[0-9]+ Test: / {
    flush(); name = $0
    sub(/^[0-9]+\/[0-9]+ Test: /, "", name); sub(/  # GetParam\(\).*/, "", name)
    next
  }
  take { if (reason == "") reason = $0; take = 0; next }
  /: Skipped$/ { take = 1; next }
  /^SKIPPED: / { skipped = 1; if (reason == "") reason = substr($0, 10); next }
  /^SKIP   : / { if (reason == "") { reason = $0; sub(/^SKIP   : [^ ]* /, "", reason) }; next }
  /^Skip regular expression found in output/ { skipped = 1 }
  END { flush() }
' "$log"
