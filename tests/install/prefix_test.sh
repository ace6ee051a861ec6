#!/bin/sh
# Installs the build into a scratch prefix as the README says (stripped) and checks what a
# sysop finds there: the program, which runs and carries no debug information, the manual
# page, which man finds and renders without a warning, the licence, the changelog and the
# example systemd units.
# Usage: prefix_test.sh BUILD-DIR
set -eu
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quandel-prefix-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

[ -x "$prefix/bin/quandel" ] || fail "bin/quandel is missing or not executable"
[ -f "$prefix/share/man/man1/quandel.1" ] || fail "share/man/man1/quandel.1 is missing"
! readelf -S "$prefix/bin/quandel" | grep -q '\.debug_' || fail "bin/quandel is not stripped"
grep -q '^Copyright (c) 2026 The Quandel developers$' "$prefix/share/doc/quandel/copyright" ||
  fail "share/doc/quandel/copyright does not hold the licence"
for file in changelog examples/quandel.service examples/quandel.timer; do
  [ -f "$prefix/share/doc/quandel/$file" ] || fail "share/doc/quandel/$file is missing"
done

warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/quandel.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"
found=$(MANPATH="$prefix/share/man" man -w quandel) || fail "man -w quandel finds no page"
[ "$found" = "$prefix/share/man/man1/quandel.1" ] || fail "man -w quandel gives $found"
MANPATH="$prefix/share/man" MANWIDTH=80 man quandel >"$scratch/page" 2>/dev/null
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES \
  DIAGNOSTICS; do
  grep -qx "$section" "$scratch/page" || fail "the page has no section $section"
done

# The installed program on its own, in a directory without a control file.
mkdir "$scratch/run"
(cd "$scratch/run" && env -i PATH=/usr/bin:/bin "$prefix/bin/quandel" </dev/null >out 2>err) ||
  fail "the installed program ended with $?"
[ "$(head -n 1 "$scratch/run/out")" = '0 download entries "spaced"' ] ||
  fail "the installed program printed: $(cat "$scratch/run/out")"
[ "$(cat "$scratch/run/err")" = 'AREALIST.CTL not found' ] ||
  fail "the installed program wrote to standard error: $(cat "$scratch/run/err")"
echo "installed into a scratch prefix: program, manual page and licence in place"
