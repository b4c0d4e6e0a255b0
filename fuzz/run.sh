#!/usr/bin/env bash
# Runs one libFuzzer program for a bounded time on its seed corpus.
#   fuzz/run.sh <build folder> <fuzzer> <seconds>
# New inputs go to <build folder>/corpus/<name>, never into the repository's seeds; a crashing
# input is kept as <build folder>/artifacts/<fuzzer>-crash-... . To make it a regression test,
# copy it into fuzz/corpus/<name>/ (CTest replays that folder in the ordinary build).
set -euo pipefail
build=$1 fuzzer=$2 seconds=$3
name=${fuzzer#fuzz_}
here=$(cd "$(dirname "$0")" && pwd)
case $name in
  playlist_file) max_len=65536 ;;
  *) max_len=4096 ;;
esac
mkdir -p "$build/corpus/$name" "$build/artifacts"
echo "== $fuzzer for ${seconds}s"
"$build/fuzz/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/artifacts/$fuzzer-" \
  "$build/corpus/$name" "$here/corpus/$name" 2>"$build/$fuzzer.log" || {
  tail -n 60 "$build/$fuzzer.log" >&2
  echo "$fuzzer found a failing input: see $build/artifacts/" >&2
  exit 1
}
grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)' \
  "$build/$fuzzer.log" || true
