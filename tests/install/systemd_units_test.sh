#!/bin/sh
# Checks the example systemd units with systemd-analyze verify, as a sysop would before
# enabling them. verify insists that the service's program exists, so the copy checked here
# runs the built program; every other line is checked as shipped. Any warning fails.
# Usage: systemd_units_test.sh UNIT-DIR PROGRAM
# Exit status 77: systemd-analyze is not installed here.
set -eu
units=$1 program=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze is not installed (Debian's systemd package); the units are unchecked"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quandel-units-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

grep -qx 'ExecStart=/usr/bin/quandel -q' "$units/quandel.service" ||
  fail "quandel.service does not run /usr/bin/quandel -q, where the package installs it"
sed "s#^ExecStart=/usr/bin/quandel #ExecStart=$program #" "$units/quandel.service" \
  >"$scratch/quandel.service"
cp "$units/quandel.timer" "$scratch/quandel.timer"
# The manual page is checked by the install tests; here it need not be installed.
report=$(systemd-analyze verify --man=no "$scratch/quandel.service" "$scratch/quandel.timer" 2>&1) ||
  fail "systemd-analyze verify: $report"
[ -z "$report" ] || fail "systemd-analyze verify: $report"
echo "quandel.service and quandel.timer pass systemd-analyze verify"
