#!/bin/bash
# The name cache's bound, against directories that users fill with junk: one area of
# 1,000,000 entries of 200-byte names whose listing is files.bbs (each run searches it for
# FILES.BBS and FILES.BAK), and 20 areas in a shared parent (1777) with and without 1,000,000
# junk files beside them (every area's name is upper-cased, so the parent is searched for
# each). Median wall time and peak RSS, and a run of each build under `ulimit -v 65536`.
#
#   bench/big_dir.sh [--entries N] [--reps N]
#
# QUANDEL names the binary (default build/quandel), BASE an earlier build timed beside it,
# BENCH_DIR the scratch directory (default /dev/shm/quandel-bigdir, removed at the end unless
# KEEP=1). The junk takes about 1 GiB of memory on tmpfs. Run as root for the shared parent's
# areas to be root's, as a sysop's are.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
quandel=$(realpath "${QUANDEL:-$repo/build/quandel}")
base=${BASE:+$(realpath "$BASE")}
work=${BENCH_DIR:-/dev/shm/quandel-bigdir}
entries=1000000
reps=5
while [ $# -gt 0 ]; do
  case $1 in
    --entries) entries=$2; shift ;;
    --reps) reps=$2; shift ;;
    *) echo "usage: $0 [--entries N] [--reps N]" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$quandel" ] || { echo "no program at $quandel: build it first" >&2; exit 1; }

mkdir -p "$work/bin"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
for tool in gen_junk measure; do
  cc -O2 -Wall -o "$work/bin/$tool" "$here/$tool.c"
done
measure=$work/bin/measure
listing='TOOLS.ZIP     [ 5]Tools\r\nOK.ZIP        [1] ok\r\n'

echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(uname -sr)"
echo "disk:    $(df -T "$work" | awk 'NR == 2 {print $2}') at $work"
echo "entries: $entries"

# One area full of junk; its backup goes before every run, so that each run searches it.
big=$work/big
mkdir -p "$big/area"
printf "$listing" >"$big/area/files.bbs"
printf 'area\r\n' >"$big/AREALIST.CTL"
"$work/bin/gen_junk" "$big/area" "$entries"

# 20 areas in a shared parent, clean and then with the junk beside them.
shared=$work/shared
mkdir -p "$shared/pub"
chmod 1777 "$shared/pub"
: >"$shared/AREALIST.CTL"
for i in $(seq -w 1 20); do
  mkdir "$shared/pub/area$i"
  printf "$listing" >"$shared/pub/area$i/FILES.BBS"
  printf 'pub/area%s\r\n' "$i" >>"$shared/AREALIST.CTL"
done

Row() {  # who, what, seconds and KiB
  printf '%-8s %-34s %8.4f s %8.1f MiB\n' "$1" "$2" "$3" "$(echo "$4 / 1024" | bc -l)"
}
Time() {  # who, program, what, directory, command
  local out
  out=$(cd "$4" && "$measure" -n "$reps" sh -c "$5")
  Row "$1" "$3" ${out% *} ${out#* }
}
for who in quandel ${base:+base}; do
  program=$quandel
  [ "$who" = base ] && program=$base
  Time "$who" "$program" "one area of $entries entries" "$big" "rm -f area/files.bak; $program -q"
  # Under a limit of 64 MiB of address space: the run must end well (exit 0).
  if (cd "$big" && rm -f area/files.bak && ulimit -v 65536 && "$program" -q >/dev/null 2>&1); then
    echo "$who      ulimit -v 65536: exit 0"
  else
    echo "$who      ulimit -v 65536: exit $?"
  fi
done
for who in quandel ${base:+base}; do
  program=$quandel
  [ "$who" = base ] && program=$base
  Time "$who" "$program" "20 shared areas, clean parent" "$shared" "$program -q"
done
"$work/bin/gen_junk" "$shared/pub" "$entries"
for who in quandel ${base:+base}; do
  program=$quandel
  [ "$who" = base ] && program=$base
  Time "$who" "$program" "20 shared areas, $entries junk beside" "$shared" "$program -q"
done
