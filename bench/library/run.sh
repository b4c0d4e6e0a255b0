#!/usr/bin/env bash
# Library scan and Add against find and stat; prints table rows (see bench/run.sh).
#   bench/library/run.sh <bench build folder>
set -euo pipefail
build=${1:?bench build folder}
"$build/bench/library/bench_library" --benchmark_color=false 2>"$build/bench-library.log" || {
  cat "$build/bench-library.log" >&2
  exit 1
}
