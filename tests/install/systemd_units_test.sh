#!/bin/sh
# Checks the example systemd units as installed with systemd-analyze verify, as a sysop would
# before enabling them: those of an install into a scratch prefix, whose service runs the
# program of that prefix, and those of the Debian package, whose service runs /usr/bin/quandel.
# verify insists that the service's program exists, so the package's service is checked with
# the packaged program, unpacked here, in place of /usr/bin/quandel. Any warning fails.
# Usage: systemd_units_test.sh BUILD-DIR
# Exit status 77: systemd-analyze is not installed here.
set -eu
build=$1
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

# verify UNIT-DIR WHAT: the pair in UNIT-DIR passes without a word.
verify() {
  # The manual page is checked by the install tests; here it need not be installed.
  report=$(systemd-analyze verify --man=no "$1/quandel.service" "$1/quandel.timer" 2>&1) ||
    fail "systemd-analyze verify on $2: $report"
  [ -z "$report" ] || fail "systemd-analyze verify on $2: $report"
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$scratch/install.log")"
units=$prefix/share/doc/quandel/examples
grep -qx "ExecStart=$prefix/bin/quandel -q" "$units/quandel.service" ||
  fail "the installed quandel.service does not run $prefix/bin/quandel -q: $(grep ExecStart "$units/quandel.service")"
verify "$units" "the units installed into $prefix"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
set -- "$scratch"/package/quandel_*.deb
[ -f "$1" ] || fail "no quandel_*.deb in $(ls "$scratch/package")"
tree=$scratch/tree
dpkg-deb -x "$1" "$tree"
packaged=$tree/usr/share/doc/quandel/examples
grep -qx 'ExecStart=/usr/bin/quandel -q' "$packaged/quandel.service" ||
  fail "the package's quandel.service does not run /usr/bin/quandel -q, where the package installs it: $(grep ExecStart "$packaged/quandel.service")"
mkdir "$scratch/check"
sed "s#^ExecStart=/usr/bin/quandel #ExecStart=$tree/usr/bin/quandel #" "$packaged/quandel.service" \
  >"$scratch/check/quandel.service"
cp "$packaged/quandel.timer" "$scratch/check/quandel.timer"
verify "$scratch/check" "the package's units"
echo "quandel.service and quandel.timer pass systemd-analyze verify, installed and packaged"
