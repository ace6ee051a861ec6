#!/bin/sh
# Runs every fuzz target for a bounded time on the seed corpus in fuzz/corpus/<target>/.
#   scripts/fuzz.sh [SECONDS-PER-TARGET [BUILD-DIR]]    default 20 seconds, build-fuzz
# New inputs go to BUILD-DIR/fuzz-work/<target>/, failing ones to BUILD-DIR/fuzz-crashes/.
# Configure BUILD-DIR first: CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
#   -DQUANDEL_FUZZ=ON -DQUANDEL_TESTS=OFF
set -eu
seconds=${1:-20}
build=${2:-build-fuzz}
cd "$(dirname "$0")/.."
cmake --build "$build" --target line_reader_fuzz line_walk_fuzz space_counter_fuzz \
  control_line_fuzz option_set_fuzz listing_diff_fuzz >/dev/null
mkdir -p "$build/fuzz-crashes"
status=0
for target in line_reader line_walk space_counter control_line option_set listing_diff; do
  work="$build/fuzz-work/$target"
  mkdir -p "$work"
  log="$build/fuzz-work/$target.log"
  # A target whose compares are not traced has a dictionary of the bytes it looks for.
  dict=
  [ -f "fuzz/$target.dict" ] && dict="-dict=fuzz/$target.dict"
  # 2 KiB is eight of the fuzz build's buffers and lines past its heads, and runs four times
  # as many inputs as 8 KiB did.
  if "$build/${target}_fuzz" -max_total_time="$seconds" -max_len=2048 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 $dict \
      -artifact_prefix="$build/fuzz-crashes/$target-" "$work" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: $runs executions in $seconds s, no failure"
  else
    echo "$target: FAILED (see $log and $build/fuzz-crashes/)"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
