#!/bin/sh
# The cost of drawing: a large rewrite on an 80x25 pseudo-terminal against the same run with
# no terminal. The terminal run should be at most 5% slower. Both run with -p: the window's
# growing and shrinking is a fixed 160 ms (16 steps of 10 ms) whatever the work, not drawing.
# Usage: bench/pty_overhead.sh [build directory] [areas] [lines per area] [runs]
set -eu
build=$(cd "${1:-build}" && pwd)
areas=${2:-40}
lines=${3:-25000}
runs=${4:-11}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/pristine" "$work/run"
i=1
while [ "$i" -le "$areas" ]; do
  mkdir "$work/pristine/AREA$i"
  awk -v n="$lines" 'BEGIN { for (j = 1; j <= n; j++) {
    printf "FILE%05d.ZIP [ %d ]Description of file number %d\r\n", j, j % 97, j
    if (j % 4 == 0) printf "              a continuation line of the description\r\n" } }' \
    >"$work/pristine/AREA$i/FILES.BBS"
  echo "AREA$i" >>"$work/pristine/AREALIST.CTL"
  i=$((i + 1))
done
setup="rm -rf '$work/run' && cp -r '$work/pristine' '$work/run'"

# Wall times are medians, CPU times the least of the runs: on a busy machine the CPU time is
# the steadier figure.
report() {
  set -- $1
  echo "  headless  wall $1 s  cpu $2 s"
  echo "  terminal  wall $3 s  cpu $4 s"
  awk -v hw="$1" -v hc="$2" -v tw="$3" -v tc="$4" \
    'BEGIN { printf "  overhead  wall %+.1f%%  cpu %+.1f%%\n", (tw / hw - 1) * 100, (tc / hc - 1) * 100 }'
}

echo "rewrite of $areas areas x $lines lines, median of $runs runs:"
report "$(/usr/bin/python3 "$here/pty_time.py" "$work" "$runs" "$setup" \
  /bin/sh -c "cd '$work/run' && exec '$build/quandel' -qp")"

if [ -x "$build/quandel_term_probe" ]; then
  echo "1000000 clock ticks through the mirror, median of $runs runs:"
  report "$(/usr/bin/python3 "$here/pty_time.py" "$work" "$runs" true \
    "$build/quandel_term_probe" ticks 1000000)"
fi
