#!/bin/sh
# Rehearses the program on a scratch copy of the sample areas, showing its changes as
# `--dry-run` shows them, then runs it there.
# Usage: demo.sh PROGRAM SAMPLE-TREE SCRATCH-DIR
set -eu
program=$1 sample=$2 scratch=$3
rm -rf "$scratch"
cp -R "$sample" "$scratch"
cd "$scratch"
echo "Sample areas copied to $scratch"
echo
echo "== what a run would change: quandel --dry-run (a unified diff; on a terminal ^M is the CR)"
# Straight to the demo's own output, as a sysop's rehearsal goes: on a terminal the program
# shows the CRs as ^M itself, in a pipe or a file its bytes go as they are.
status=0
env -u KV_OPTS -u QUANDEL QUANDEL_DRIVE_C="$scratch/drive_c" "$program" --dry-run || status=$?
case $status in
0) meaning="nothing would change" ;;
1) meaning="some listing would change" ;;
*) meaning="trouble: see the lines above" ;;
esac
echo "(exit status $status: $meaning)"
[ "$status" -le 1 ] || exit "$status"
echo
echo "== the run"
env -u KV_OPTS -u QUANDEL QUANDEL_DRIVE_C="$scratch/drive_c" "$program"
