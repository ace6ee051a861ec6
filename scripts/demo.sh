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
echo "== what a run would change: quandel --dry-run (a unified diff; ^M is the CR)"
# On a terminal the rehearsal shows the CRs as ^M itself; cat -v shows them so in the pipe.
env -u KV_OPTS -u QUANDEL QUANDEL_DRIVE_C="$scratch/drive_c" "$program" --dry-run 2>&1 | cat -v
echo
echo "== the run"
env -u KV_OPTS -u QUANDEL QUANDEL_DRIVE_C="$scratch/drive_c" "$program"
