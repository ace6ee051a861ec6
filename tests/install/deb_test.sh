#!/bin/sh
# Builds the Debian package and checks its fields and files. With QUANDEL_TEST_DPKG=1 and as
# root, it then installs the package on this machine with dpkg, runs the installed program on
# a scratch copy of the sample areas, and removes the package again. A machine that already
# has quandel installed is left alone.
# Usage: deb_test.sh BUILD-DIR SAMPLE-TREE [usage]
#   usage: also checks the usage text of the installed program and its ncursesw dependency
# Exit status 77: the install part was skipped.
set -eu
build=$1 sample=$2 also=${3:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quandel-deb-XXXXXX")
installed=""
cleanup() {
  [ -z "$installed" ] || dpkg -r quandel >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
. "$(dirname "$0")/sample_checks.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
set -- "$scratch"/package/quandel_1.10_*.deb
[ -f "$1" ] || fail "no quandel_1.10_*.deb in $(ls "$scratch/package")"
deb=$1

field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package quandel" "Version 1.10" "Section utils"; do
  name=${expected%% *} value=${expected#* }
  [ "$(field "$name")" = "$value" ] || fail "$name is '$(field "$name")', not '$value'"
done
field Maintainer | grep -q '^[^<>]* <[^<>@ ]*@[^<>@ ]*>$' ||
  fail "Maintainer '$(field Maintainer)' is not a name and an e-mail address"

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$scratch/contents"
for file in ./usr/bin/quandel ./usr/share/man/man1/quandel.1.gz \
  ./usr/share/doc/quandel/copyright ./usr/share/doc/quandel/changelog.gz \
  ./usr/share/doc/quandel/examples/quandel.service ./usr/share/doc/quandel/examples/quandel.timer; do
  grep -qx "$file" "$scratch/contents" || fail "the package lacks $file"
done

# Every library the program links directly must come from a package it depends on.
dpkg-deb -x "$deb" "$scratch/tree"
depends=$(field Depends)
for soname in $(readelf -d "$scratch/tree/usr/bin/quandel" |
  sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  # ldd names the dynamic loader by its path alone.
  path=$(ldd "$scratch/tree/usr/bin/quandel" | awk -v name="$soname" '
    $1 == name { print $3 }
    { n = split($1, part, "/") }
    n > 1 && part[n] == name { print $1 }')
  [ -n "$path" ] || fail "$soname is not found on this machine"
  # With /lib merged into /usr/lib, dpkg may know the library under either directory.
  owner=$(dpkg-query -S "*${path#/usr}" 2>/dev/null | sed -n '1s/:.*//p')
  [ -n "$owner" ] || fail "no package on this machine holds $soname"
  printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$owner\( \|$\)" ||
    fail "$soname comes from $owner, which Depends ($depends) does not name"
done
if [ "$also" = usage ]; then
  printf '%s\n' "$depends" | grep -q 'libncursesw6' || fail "Depends ($depends) lacks libncursesw6"
fi

warnings=$(MANWIDTH=80 man --warnings -l "$scratch/tree/usr/share/man/man1/quandel.1.gz" 2>&1 \
  >/dev/null)
[ -z "$warnings" ] || fail "man --warnings on the packaged page: $warnings"

if [ "${QUANDEL_TEST_DPKG:-}" != 1 ]; then
  echo "SKIP: installing the package with dpkg runs only with QUANDEL_TEST_DPKG=1 (.ci/run sets it)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root"
  exit 77
fi
status=$(dpkg-query -W -f='${db:Status-Status}' quandel 2>/dev/null || true)
if [ -n "$status" ] && [ "$status" != not-installed ] || [ -e /usr/bin/quandel ]; then
  echo "SKIP: quandel is already installed on this machine; it is left alone"
  exit 77
fi

# dpkg gives up at once while another process (apt, another test run) holds its lock: wait.
Dpkg() {
  tries=0
  until dpkg "$@" >"$scratch/dpkg.log" 2>&1; do
    grep -q 'lock' "$scratch/dpkg.log" && [ $tries -lt 120 ] || return 1
    tries=$((tries + 1))
    sleep 1
  done
}

installed=yes
Dpkg -i "$deb" || fail "dpkg -i: $(cat "$scratch/dpkg.log")"
[ -x /usr/bin/quandel ] || fail "/usr/bin/quandel is not installed"
found=$(env -u MANPATH man -w quandel) || fail "man -w quandel finds no page"
[ "$found" = /usr/share/man/man1/quandel.1.gz ] || fail "man -w quandel gives $found"

# Runs the installed program headless in the scratch copy of the sample areas.
run() {
  (cd "$scratch/bbs" &&
    env -i PATH=/usr/bin:/bin QUANDEL_DRIVE_C="$scratch/bbs/drive_c" /usr/bin/quandel "$@" \
      </dev/null >"$scratch/out" 2>"$scratch/err") && code=0 || code=$?
}
cp -R "$sample" "$scratch/bbs"

if [ "$also" = usage ]; then
  run '?'
  [ "$code" -eq 0 ] || fail "quandel ? ended with $code"
  cat >"$scratch/usage" <<'USAGE'
Usage : QUANDEL [-[!]options]

  Valid options are :

        m  specifies monochrome mode
        d  specifies dim background mode
        q  specifies quiet mode
        p  specifies pop-up window mode
        g  specifies "genius" 66 line mode
        k  specifies kill backups

  Long options, on the command line only :

        --dry-run  shows what a run would change, and changes nothing
        --help     shows this text
        --version  shows the program's name and version
USAGE
  cmp -s "$scratch/usage" "$scratch/out" || fail "quandel ? printed: $(cat "$scratch/out")"
  [ ! -s "$scratch/err" ] || fail "quandel ? wrote to standard error: $(cat "$scratch/err")"
  cmp -s "$sample/files/utils/FILES.BBS" "$scratch/bbs/files/utils/FILES.BBS" ||
    fail "quandel ? changed a listing"
fi

run
[ "$code" -eq 0 ] || fail "the sample run ended with $code: $(cat "$scratch/err")"
check_sample_run "$sample" "$scratch/bbs" "$scratch/out" "$scratch/err"

Dpkg -r quandel || fail "dpkg -r: $(cat "$scratch/dpkg.log")"
installed=""
[ ! -e /usr/bin/quandel ] || fail "/usr/bin/quandel is still there after dpkg -r"
echo "package built, installed, run on the sample areas and removed"
