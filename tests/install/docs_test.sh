#!/bin/sh
# Holds the README and the manual page to what an install does. Every crontab they show (a
# block of lines with a job in it) is run as cron runs it, with PATH=/usr/bin:/bin and the
# block's own variable lines, after an install into a scratch prefix, over a copy of the
# sample areas: the prefix stands for /usr/local, the copy for /srv/bbs and its drive_c for
# /srv/dos. The listings of the systemd units in the README and the manual page are the
# installed units without their comments.
# Usage: docs_test.sh BUILD-DIR SOURCE-DIR
set -eu
build=$1 source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quandel-docs-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
. "$(dirname "$0")/sample_checks.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$scratch/install.log")"
bbs=$scratch/bbs
# cron starts a job in the user's home directory.
mkdir "$scratch/home"

# The five time fields of a job line, then its command.
field='[0-9*,/-]\{1,\}[[:blank:]]\{1,\}'
job="^$field$field$field$field$field"

# blocks FILE OPENING CLOSING NAME: writes each block of FILE (the lines after one matching
# OPENING, up to the next matching CLOSING) to NAME.1, NAME.2 and so on.
blocks() {
  awk -v opening="$2" -v closing="$3" -v name="$4" '
    inside && $0 ~ closing { inside = 0; close(name "." n); next }
    !inside && $0 ~ opening { inside = 1; n++; printf "" >(name "." n); next }
    inside { print >(name "." n) }' "$1"
}

# run_crontab FILE WHERE: runs each job of the crontab FILE, shown in WHERE, as cron runs it.
run_crontab() {
  crontab=$1 where=$2
  grep -q '/usr/local/bin' "$crontab" ||
    fail "the crontab in $where does not find the program in /usr/local/bin: $(cat "$crontab")"
  sed "s|/usr/local/|$prefix/|g; s|/srv/bbs|$bbs|g; s|/srv/dos|$bbs/drive_c|g" "$crontab" \
    >"$crontab.here"
  # The variables of the lines so far, which cron puts in the environment of later jobs.
  set --
  while IFS= read -r line; do
    case $line in
    '' | '#'*) ;;
    [A-Za-z_]*=*) set -- "$@" "$line" ;;
    *)
      command=$(printf '%s\n' "$line" | sed -n "s|$job||p")
      [ -n "$command" ] || fail "$where: not a job line: $line"
      rm -rf "$bbs"
      cp -R "$source/examples/bbs" "$bbs"
      (cd "$scratch/home" && env -i PATH=/usr/bin:/bin "$@" sh -c "$command" \
        </dev/null >"$scratch/out" 2>"$scratch/err") && code=0 || code=$?
      [ "$code" -eq 0 ] || fail "$where: '$command' ended with $code: $(cat "$scratch/err")"
      # The summary goes to standard output or to the log the job names, where a job that
      # keeps its summaries dates them: the log's first line is what date wrote.
      cat "$scratch/out" >"$scratch/summary"
      if [ -f "$bbs/quandel.log" ]; then
        sed -n 1p "$bbs/quandel.log" | grep -q '[0-9][0-9]:[0-9][0-9]:[0-9][0-9].* [0-9]\{4\}$' ||
          fail "$where: '$command' does not date its log: $(cat "$bbs/quandel.log")"
        sed 1d "$bbs/quandel.log" >>"$scratch/summary"
      fi
      check_sample_run "$source/examples/bbs" "$bbs" "$scratch/summary" "$scratch/err"
      jobs=$((jobs + 1))
      ;;
    esac
  done <"$crontab.here"
}

# crontabs NAME WHERE: runs the crontabs among the blocks NAME.1, NAME.2 and so on, which
# WHERE shows.
crontabs() {
  for block in "$1".*; do
    [ -f "$block" ] && grep -q "$job" "$block" || continue
    run_crontab "$block" "$2"
  done
}

jobs=0
blocks "$source/README.md" '^```' '^```$' "$scratch/readme"
crontabs "$scratch/readme" README.md
[ "$jobs" -gt 0 ] || fail "README.md shows no crontab"

# The page's crontabs stand between .nf and .fi, with the escapes of the roff text.
jobs=0
blocks "$source/man/quandel.1" '^\.nf$' '^\.fi$' "$scratch/page"
for block in "$scratch"/page.*; do
  sed 's/\\-/-/g; s/\\e/\\/g' "$block" >"$block.text"
  mv "$block.text" "$block"
done
crontabs "$scratch/page" man/quandel.1
[ "$jobs" -gt 0 ] || fail "man/quandel.1 shows no crontab"

# listed_unit FILE UNIT CLOSING: the lines that FILE lists under UNIT's name, up to CLOSING.
listed_unit() {
  awk -v name="# /etc/systemd/system/$2" -v closing="$3" '
    inside && $0 ~ closing { exit }
    inside
    $0 == name { inside = 1 }' "$1"
}
for unit in quandel.service quandel.timer; do
  grep -v '^#' "$prefix/share/doc/quandel/examples/$unit" >"$scratch/installed" || true
  listed_unit "$source/README.md" "$unit" '^```$' | sed "s|/usr/local/|$prefix/|g" >"$scratch/listed"
  [ -s "$scratch/listed" ] || fail "README.md lists no $unit"
  cmp -s "$scratch/listed" "$scratch/installed" ||
    fail "README.md lists $unit otherwise than it is installed: $(diff "$scratch/listed" "$scratch/installed")"
  listed_unit "$source/man/quandel.1" "$unit" '^\\.fi$' |
    sed 's/\\-/-/g; s/\\e/\\/g' | sed "s|/usr/local/|$prefix/|g" >"$scratch/listed"
  [ -s "$scratch/listed" ] || fail "man/quandel.1 lists no $unit"
  cmp -s "$scratch/listed" "$scratch/installed" ||
    fail "man/quandel.1 lists $unit otherwise than it is installed: $(diff "$scratch/listed" "$scratch/installed")"
done
echo "the crontabs of README.md and man/quandel.1 run as cron runs them; both list the units as installed"
