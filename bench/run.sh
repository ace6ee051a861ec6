#!/bin/bash
# Runs the program, and its rehearsal (--dry-run, its diff written to a file), against the
# floors, cp -R and the peers (sed, perl, gawk, mawk) on the two workloads, alternating, each
# run on a fresh copy of the same tree with a warm cache, and prints medians, MB/s, peak RSS
# and ratios; then the start-up cost against `true` and a control file of 100,000 lines naming
# missing areas.
#
#   bench/run.sh [--small] [--reps N] [--only many|big|start|control] [--no-peers] [--no-cp]
#                [--uploads] [--calm] [--listings DIR]
#
# Full sizes by default (2,000 areas of 500 lines; one listing of 1 GiB); --small uses 200
# areas and 32 MiB. --uploads puts an empty file for every listed name in its area, as a real
# area holds its uploads; --calm makes listings in which about 1 line in 100 needs spacing.
# --listings makes the big listing of the listings in DIR (*.bbs), repeated up to its size,
# instead of generated lines (then without uploads).
# Each contender that rewrites runs twice over its copy: the first run, then the nightly one
# (FILES.BAK there from the first). QUANDEL names the binary (default build/quandel),
# BENCH_DIR the scratch directory (default /tmp/quandel-bench, removed at the end unless
# KEEP=1): its file system is the one measured (/dev/shm for tmpfs).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
quandel=$(realpath "${QUANDEL:-$repo/build/quandel}")
# BASE names an earlier build of the program, timed beside it as "base".
base=${BASE:+$(realpath "$BASE")}
work=${BENCH_DIR:-/tmp/quandel-bench}
small=0
reps=""
only=""
peers="sed perl gawk mawk"
copier=cp
gen_flags=""
listings=""
while [ $# -gt 0 ]; do
  case $1 in
    --small) small=1 ;;
    --reps) reps=$2; shift ;;
    --only) only=$2; shift ;;
    --no-peers) peers="" ;;
    # cp -R's copy doubles the tree at work, for a tmpfs short of inodes.
    --no-cp) copier="" ;;
    --uploads) gen_flags="$gen_flags -u" ;;
    --calm) gen_flags="$gen_flags -c" ;;
    --listings) listings=$2; shift ;;
    *) echo "usage: $0 [--small] [--reps N] [--only many|big|start|control] [--no-peers] [--no-cp] [--uploads] [--calm] [--listings DIR]" >&2
       exit 2 ;;
  esac
  shift
done
if [ $small = 1 ]; then
  many_areas=200 big_bytes=$((32 << 20)) reps=${reps:-3}
else
  many_areas=2000 big_bytes=$((1 << 30)) reps=${reps:-3}
fi
[ -x "$quandel" ] || { echo "no program at $quandel: build it first" >&2; exit 1; }
found=""
for tool in $peers; do
  if command -v "$tool" >/dev/null; then found="$found $tool"; else echo "$tool is not installed: left out" >&2; fi
done
peers=$found

mkdir -p "$work/bin"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
for tool in gen_areas floor measure; do
  cc -O2 -Wall -o "$work/bin/$tool" "$here/$tool.c"
done
# The rehearsal (--dry-run) writes its diff to a file beside the tree; 1, a listing would
# change, is no failure.
printf '#!/bin/sh\n"%s" --dry-run >"%s/rehearsal.diff"\n[ $? -le 1 ]\n' "$quandel" "$work" \
  >"$work/bin/rehearse"
chmod +x "$work/bin/rehearse"
measure=$work/bin/measure

echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(uname -sr)"
echo "disk:    $(df -T "$work" | awk 'NR == 2 {print $2}') at $work"
echo "program: $quandel"
echo "command: bench/run.sh $([ $small = 1 ] && echo --small) --reps $reps$gen_flags"

# One contender's command, run inside the tree's directory.
Command() {
  case $1 in
    quandel) echo "$quandel" ;;
    base) echo "$base" ;;
    floor) echo "$work/bin/floor -r" ;;
    floor-copy) echo "$work/bin/floor" ;;
    floor-nodir) echo "$work/bin/floor -r -n" ;;
    floor-nosync) echo "$work/bin/floor -r -s" ;;
    cp) echo "cp -R AREAS AREAS.COPY" ;;
    rehearsal) echo "$work/bin/rehearse" ;;
    *) echo "$here/peer.sh $1" ;;
  esac
}

# Whether a contender's second run over its tree is timed as well.
Nightly() {
  case $1 in
    quandel | base | floor*) return 0 ;;
    *) return 1 ;;
  esac
}

Median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

Fastest() {
  printf '%s\n' "$@" | sort -g | head -n 1
}

# One sum of a tree's names, kinds and file contents, the program's lock file left out. The
# others are checked against the program's tree by it: a kept copy of that tree made every
# nightly run after it slower, two to four times over on tmpfs.
TreeSum() {
  (cd "$1" && find . ! -name QUANDEL.LCK -printf '%y %p\n' | LC_ALL=C sort &&
    find . -type f ! -name QUANDEL.LCK -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum) |
    sha256sum
}

# Times every contender reps times on fresh copies of $work/base and prints the table.
Workload() {
  local name=$1
  local contenders="quandel ${base:+base} rehearsal floor floor-copy floor-nodir floor-nosync $copier $peers"
  local bytes
  bytes=$(find "$work/base" -name FILES.BBS -printf '%s\n' | awk '{s += $1} END {print s}')
  declare -A times again rss
  local ref=""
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
          quandel) [ -z "$peers$base" ] || ref=$(TreeSum "$work/run") ;;
          floor* | cp) ;;
          rehearsal) [ "$(TreeSum "$work/run")" = "$(TreeSum "$work/base")" ] ||
               { echo "the rehearsal changed the tree on $name" >&2; exit 1; } ;;
          *) [ "$(TreeSum "$work/run")" = "$ref" ] ||
               { echo "$who does not agree with the program on $name" >&2; exit 1; } ;;
        esac
      fi
      if Nightly "$who"; then
        sync
        # shellcheck disable=SC2046
        result=$(cd "$work/run" && "$measure" $(Command "$who"))
        again[$who]="${again[$who]:-} ${result% *}"
        kib=${result#* }
        [ "${rss[$who]:-0}" -ge "$kib" ] || rss[$who]=$kib
      fi
    done
  done
  rm -rf "$work/run"
  echo
  echo "== $name: $(awk -v b="$bytes" 'BEGIN {printf "%.1f MB", b / 1e6}') of listings, median of $reps"
  printf '%-12s %8s %8s %7s %8s %8s %9s %10s\n' who first nightly MB/s RSS_MiB "x floor" "x floor'" "quandel x"
  local q f fn
  q=$(Median ${times[quandel]})
  f=$(Median ${times[floor]})
  fn=$(Median ${again[floor]})
  local s sn
  s=$(Median ${times[floor-nosync]})
  sn=$(Median ${again[floor-nosync]})
  for who in $contenders; do
    local t n="-"
    t=$(Median ${times[$who]})
    Nightly "$who" && n=$(Median ${again[$who]})
    awk -v w="$who" -v t="$t" -v n="$n" -v b="$bytes" -v r="${rss[$who]}" -v f="$f" -v fn="$fn" \
        -v q="$q" 'BEGIN {
      night = n == "-" ? sprintf("%8s", "-") : sprintf("%8.3f", n)
      ratio = n == "-" ? sprintf("%9s", "-") : sprintf("%9.2f", n / fn)
      printf "%-12s %8.3f %s %7.0f %8.1f %8.2f %s %10.1f\n", w, t, night, b / t / 1e6, r / 1024,
             t / f, ratio, t / q }'
  done
  echo "(x floor: first run over the floor's first; x floor': nightly over the floor's nightly)"
  awk -v q="$q" -v qn="$(Median ${again[quandel]})" -v s="$s" -v sn="$sn" 'BEGIN {
    printf "quandel over the floor with no sync: first %.2f, nightly %.2f\n", q / s, qn / sn }'
  # On a shared machine the medians move with the neighbours' load; the fastest runs less so.
  awk -v q="$(Fastest ${times[quandel]})" -v f="$(Fastest ${times[floor]})" \
      -v qn="$(Fastest ${again[quandel]})" -v fn="$(Fastest ${again[floor]})" 'BEGIN {
    printf "fastest of each: quandel %.3f / %.3f, floor %.3f / %.3f: x floor %.2f, x floor\x27 %.2f\n",
           q, qn, f, fn, q / f, qn / fn }'
}

# Time spent in the syncs of one program run over a fresh copy, per area.
Syncs() {
  command -v strace >/dev/null || return 0
  rm -rf "$work/run"
  cp -R "$work/base" "$work/run"
  sync
  (cd "$work/run" && env -i PATH="$PATH" setsid -w strace -f -c -w \
     -e trace=fdatasync,fsync,syncfs,sync_file_range -o "$work/syncs" "$quandel" -qp \
     </dev/null >/dev/null)
  awk -v areas="$1" '$NF ~ /^(fdatasync|fsync|syncfs|sync_file_range)$/ {
    printf "syncs: %s %d calls, %.3f ms per area\n", $NF, $4, $2 * 1e3 / areas }' "$work/syncs"
  rm -rf "$work/run"
}

if [ -z "$only" ] || [ "$only" = many ]; then
  rm -rf "$work/base"
  # shellcheck disable=SC2086
  "$work/bin/gen_areas" $gen_flags "$work/base" many "$many_areas" 500
  Workload "many areas ($many_areas areas of 500 lines)"
  Syncs "$many_areas"
fi
if [ -z "$only" ] || [ "$only" = big ]; then
  need=$((big_bytes * 4 / 1024))
  avail=$(df -k --output=avail "$(dirname "$work")" | tail -1)
  [ "$avail" -gt "$need" ] || { echo "not enough disk for the big listing in $work" >&2; exit 1; }
  rm -rf "$work/base"
  if [ -n "$listings" ]; then
    # Whole copies of the listings, each without the Ctrl-Z that may end it and with a line
    # end after its last line, up to the size.
    mkdir -p "$work/base/AREAS/REAL"
    printf 'AREAS\\REAL real listings\r\n' >"$work/base/AREALIST.CTL"
    : >"$work/one"
    for listing in "$listings"/*.bbs; do
      [ -f "$listing" ] || continue
      tr -d '\032' <"$listing" >"$work/part"
      [ -z "$(tail -c 1 "$work/part")" ] || printf '\r\n' >>"$work/part"
      cat "$work/part" >>"$work/one"
    done
    rm -f "$work/part"
    [ -s "$work/one" ] || { echo "no listings (*.bbs) in $listings" >&2; exit 1; }
    while [ "$(stat -c %s "$work/base/AREAS/REAL/FILES.BBS" 2>/dev/null || echo 0)" -lt "$big_bytes" ]; do
      cat "$work/one" >>"$work/base/AREAS/REAL/FILES.BBS"
    done
    rm -f "$work/one"
    Workload "one big listing of real listings ($((big_bytes >> 20)) MiB)"
  else
    # shellcheck disable=SC2086
    "$work/bin/gen_areas" $gen_flags "$work/base" big "$big_bytes"
    Workload "one big listing ($((big_bytes >> 20)) MiB)"
  fi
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

if [ -z "$only" ] || [ "$only" = control ]; then
  # A working directory of 1,000 files, and a control file that names 100,000 missing areas.
  rm -rf "$work/control"
  mkdir -p "$work/control"
  (cd "$work/control" && for i in $(seq 1000); do : >"UPLOAD$i.ZIP"; done &&
     awk 'BEGIN { for (i = 1; i <= 100000; ++i) printf "MISSING%06d\\ area %d\r\n", i, i }' >AREALIST.CTL)
  tc=""
  for round in $(seq "$reps"); do
    tc="$tc $(cd "$work/control" && "$measure" "$quandel" | cut -d' ' -f1)"
  done
  echo
  echo "== control file of 100,000 lines naming missing areas, 1,000 files beside it, median of $reps"
  awk -v t="$(Median $tc)" 'BEGIN { printf "quandel %.3f s\n", t }'
fi
