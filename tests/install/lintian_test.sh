#!/bin/sh
# Builds the Debian package and runs lintian on it: no errors and no warnings. Its other
# findings (information and pedantic tags) are printed for the record.
# Usage: lintian_test.sh BUILD-DIR
# Exit status 77: lintian is not installed here.
set -eu
build=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIP: lintian is not installed (CI installs it); the package is unchecked"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quandel-lintian-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
set -- "$scratch"/package/quandel_*.deb
[ -f "$1" ] || fail "no quandel_*.deb in $(ls "$scratch/package")"
# Without the notice that lintian gives whenever it runs as root, as CI runs it.
report() { grep -v '^running with root privileges is not recommended!$' "$scratch/lintian.log"; }
lintian --fail-on error,warning --display-info "$1" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian: $(report)"
report || true
echo "lintian finds no error and no warning in $(basename "$1")"
