#!/bin/sh
# Runs the program on a scratch copy of the sample areas and shows what changed.
# Usage: demo.sh PROGRAM SAMPLE-TREE SCRATCH-DIR
set -eu
program=$1 sample=$2 scratch=$3
rm -rf "$scratch"
cp -R "$sample" "$scratch"
cd "$scratch"
echo "Sample areas copied to $scratch"
env -u KV_OPTS -u QUANDEL QUANDEL_DRIVE_C="$scratch/drive_c" "$program"
echo
find . -iname files.bbs | sort | while read -r listing; do
  backup=$(find "$(dirname "$listing")" -maxdepth 1 -iname files.bak | head -n 1)
  [ -n "$backup" ] || continue
  echo "== $listing (- before, + after)"
  # Compared without line ends, so that LF listings written back in CR LF show only real changes.
  tr -d '\r\032' <"$backup" >.before
  tr -d '\r\032' <"$listing" >.after
  diff .before .after | grep '^[<>]' | sed 's/^</-/; s/^>/+/' || true
  rm -f .before .after
done
