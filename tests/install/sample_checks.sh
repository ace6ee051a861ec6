# Sourced by the install tests: the checks of a headless run over a copy of examples/bbs.
# The caller defines fail MESSAGE.

# check_sample_run SAMPLE-TREE COPY SUMMARY ERRORS: the run over COPY, a copy of SAMPLE-TREE,
# printed the summary held in the file SUMMARY and the problem lines in the file ERRORS, and
# rewrote every listing.
check_sample_run() {
  sample_tree=$1 copy=$2 summary=$3 errors=$4
  # The sample's missing area is the one problem, told on standard error as well.
  [ "$(cat "$errors")" = 'FILES\GONE\FILES.BBS not found' ] ||
    fail "the sample run wrote to standard error: $(cat "$errors")"
  [ "$(sed -n 1p "$summary")" = '8 download entries "spaced"' ] ||
    fail "the sample run printed: $(cat "$summary")"
  sed -n 2p "$summary" | grep -qx 'Elapsed time [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' ||
    fail "no elapsed-time line in: $(cat "$summary")"
  [ "$(sed -n '$=' "$summary")" -eq 2 ] || fail "the sample run printed: $(cat "$summary")"

  # LF line ends written back as CR LF, under the listing's own lower-case name.
  expect_listing "$copy" files/games/files.bbs \
    "DOOM1_9S.ZIP  [99] Shareware episode" \
    "                   id's first-person shooter" \
    "TETRIS.ZIP    [3] Falling blocks" \
    "NETHACK.ZIP   [4] Dungeon crawl [v3.1]"
  cmp -s "$sample_tree/files/games/files.bbs" "$copy/files/games/files.bak" ||
    fail "files/games/files.bak is not the old listing"
  # Through the mapped drive C:; the Ctrl-Z at the end is not written back.
  expect_listing "$copy" drive_c/BBS/DOORS/FILES.BBS \
    "LORD407.ZIP   [1] Legend of the Red Dragon" \
    "TW2002.ZIP    [2] Trade Wars 2002"
  cmp -s "$sample_tree/files/utils/FILES.BBS" "$copy/files/utils/FILES.BAK" ||
    fail "files/utils/FILES.BAK is not the old listing"
  [ "$(sed -n 1p "$copy/files/utils/FILES.BBS")" = "$(printf 'PKZ204G.EXE   [5] PKZIP archiver, version 2.04g\r')" ] ||
    fail "files/utils/FILES.BBS begins: $(sed -n 1p "$copy/files/utils/FILES.BBS")"
}

# expect_listing COPY FILE LINE...: COPY/FILE holds exactly these lines, each ended by CR LF.
expect_listing() {
  listing=$1/$2
  shift 2
  printf '%s\r\n' "$@" | cmp -s - "$listing" || fail "$listing holds: $(cat -A "$listing")"
}
