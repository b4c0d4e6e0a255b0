# Sourced by the install tests: failures are counted and the run goes on, so one run shows every
# fault; `finish` ends with the verdict.

# dpkg and its maintainer scripts call ldconfig and start-stop-daemon by name, and an ordinary
# user's PATH often has no sbin folder.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Skips the test (status 77) when a tool it needs is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "SKIPPED: '$tool' not found (scripts/install-deps.sh run test)"
      exit 77
    }
  done
}

# finish <what was checked>
finish() {
  if [[ $failures -gt 0 ]]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1: every check passed"
}
