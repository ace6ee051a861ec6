#!/bin/bash
# Runs the program against the floor, cp -R and the peers (sed, perl, gawk, mawk) on the
# two workloads, alternating, each run on a fresh copy of the same tree with a warm cache,
# and prints medians, MB/s, peak RSS and ratios; then the start-up cost against `true`.
#
#   bench/run.sh [--small] [--reps N] [--only many|big|start] [--no-peers]
#
# Full sizes by default (2,000 areas of 500 lines; one listing of 1 GiB); --small uses 200
# areas and 32 MiB. QUANDEL names the binary (default build/quandel), BENCH_DIR the scratch
# directory (default /tmp/quandel-bench, removed at the end unless KEEP=1).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
quandel=$(realpath "${QUANDEL:-$repo/build/quandel}")
work=${BENCH_DIR:-/tmp/quandel-bench}
small=0
reps=""
only=""
peers="sed perl gawk mawk"
while [ $# -gt 0 ]; do
  case $1 in
    --small) small=1 ;;
    --reps) reps=$2; shift ;;
    --only) only=$2; shift ;;
    --no-peers) peers="" ;;
    *) echo "usage: $0 [--small] [--reps N] [--only many|big|start] [--no-peers]" >&2; exit 2 ;;
  esac
  shift
done
if [ $small = 1 ]; then
  many_areas=200 big_bytes=$((32 << 20)) reps=${reps:-3}
else
  many_areas=2000 big_bytes=$((1 << 30)) reps=${reps:-3}
fi
[ -x "$quandel" ] || { echo "no program at $quandel: build it first" >&2; exit 1; }
for tool in $peers; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (see bench/README.md)" >&2; exit 1; }
done

mkdir -p "$work/bin"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
for tool in gen_areas floor measure; do
  cc -O2 -Wall -o "$work/bin/$tool" "$here/$tool.c"
done
measure=$work/bin/measure

echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(uname -sr)"
echo "program: $quandel"
echo "command: bench/run.sh $([ $small = 1 ] && echo --small) --reps $reps"

# One contender's command, run inside the tree's directory.
Command() {
  case $1 in
    quandel) echo "$quandel" ;;
    floor) echo "$work/bin/floor" ;;
    cp) echo "cp -R AREAS AREAS.COPY" ;;
    *) echo "$here/peer.sh $1" ;;
  esac
}

# Times every contender reps times on fresh copies of $work/base and prints the table.
Workload() {
  local name=$1
  local contenders="quandel floor cp $peers"
  local bytes
  bytes=$(find "$work/base" -name FILES.BBS -printf '%s\n' | awk '{s += $1} END {print s}')
  declare -A times rss
  for rep in $(seq "$reps"); do
    for who in $contenders; do
      rm -rf "$work/run"
      cp -R "$work/base" "$work/run"
      sync
      local result
      # shellcheck disable=SC2046
      result=$(cd "$work/run" && "$measure" $(Command "$who"))
      times[$who]="${times[$who]:-} ${result% *}"
      local kib=${result#* }
      [ "${rss[$who]:-0}" -ge "$kib" ] || rss[$who]=$kib
      if [ "$rep" = 1 ]; then
        case $who in
          quandel) rm -rf "$work/ref"; mv "$work/run" "$work/ref" ;;
          floor | cp) ;;
          *) diff -r -q "$work/ref" "$work/run" >/dev/null ||
               { echo "$who does not agree with the program on $name" >&2; exit 1; } ;;
        esac
      fi
    done
  done
  rm -rf "$work/run" "$work/ref"
  echo
  echo "== $name: $(awk -v b="$bytes" 'BEGIN {printf "%.1f MB", b / 1e6}') of listings, median of $reps"
  printf '%-8s %10s %9s %9s %10s %12s\n' who seconds MB/s RSS_MiB "x floor" "quandel x"
  local q f
  q=$(Median ${times[quandel]})
  f=$(Median ${times[floor]})
  for who in $contenders; do
    local t
    t=$(Median ${times[$who]})
    awk -v w="$who" -v t="$t" -v b="$bytes" -v r="${rss[$who]}" -v f="$f" -v q="$q" 'BEGIN {
      printf "%-8s %10.3f %9.0f %9.1f %10.2f %12.1f\n", w, t, b / t / 1e6, r / 1024, t / f, t / q }'
  done
}

Median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

if [ -z "$only" ] || [ "$only" = many ]; then
  rm -rf "$work/base"
  "$work/bin/gen_areas" "$work/base" many "$many_areas" 500
  Workload "many areas ($many_areas areas of 500 lines)"
fi
if [ -z "$only" ] || [ "$only" = big ]; then
  need=$((big_bytes * 4 / 1024))
  avail=$(df -k --output=avail "$(dirname "$work")" | tail -1)
  [ "$avail" -gt "$need" ] || { echo "not enough disk for the big listing in $work" >&2; exit 1; }
  rm -rf "$work/base"
  "$work/bin/gen_areas" "$work/base" big "$big_bytes"
  Workload "one big listing ($((big_bytes >> 20)) MiB)"
fi
rm -rf "$work/base"

if [ -z "$only" ] || [ "$only" = start ]; then
  mkdir -p "$work/empty"
  : >"$work/empty/AREALIST.CTL"
  tq="" tt=""
  for round in 1 2 3 4 5; do
    tq="$tq $(cd "$work/empty" && "$measure" -n 200 "$quandel" | cut -d' ' -f1)"
    tt="$tt $(cd "$work/empty" && "$measure" -n 200 true | cut -d' ' -f1)"
  done
  echo
  echo "== start-up: empty AREALIST.CTL, median of 5 x 200 runs"
  awk -v q="$(Median $tq)" -v t="$(Median $tt)" 'BEGIN {
    printf "quandel %.3f ms, true %.3f ms, difference %.3f ms\n", q * 1e3, t * 1e3, (q - t) * 1e3 }'
fi
