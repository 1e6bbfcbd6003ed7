#!/usr/bin/env bash
# Runs the fuzz targets for SECONDS each, in parallel, on seed corpora that
# the tests' builders write; fails when any target finds a crash, a hang or
# a leak (its input is kept beside its log).
#   fuzz.sh SECONDS             build, then run every target
#   fuzz.sh SECONDS TARGET...   run the targets named (already built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: fuzz.sh SECONDS [TARGET...]}"
shift
build="${FUZZ_BUILD:-$root/build}"
if [ $# -eq 0 ]; then
  "$root/scripts/build.sh"
  set -- $(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
fi

# Every seed first: a failure here must not leave fuzzers running.
for target in "$@"; do
  work="$build/fuzz/runs/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  "$build/fuzz_seeds" "$work/seeds" "$target"
done

pids=()
for target in "$@"; do
  work="$build/fuzz/runs/$target"
  # libFuzzer's own time bound, plus a hard one for a target that stops answering.
  timeout --kill-after=10 $((seconds + 60)) "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$work/seeds" >"$work/log" 2>&1 &
  pids+=("$!")
done

failed=0
i=0
for target in "$@"; do
  work="$build/fuzz/runs/$target"
  if wait "${pids[$i]}"; then
    echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$') runs, nothing found"
  else
    failed=1
    echo "$target: FOUND A FAULT (log: $work/log, input in $work/artifacts/)"
    tail -n 40 "$work/log"
  fi
  i=$((i + 1))
done
exit "$failed"
