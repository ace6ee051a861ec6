#!/bin/bash
# Runs one peer over the areas of AREALIST.CTL in the working directory, as a sysop's shell
# loop would: per area FILES.BAK goes, FILES.BBS becomes FILES.BAK, the new FILES.BBS holds
# the rewritten lines.   peer.sh sed|perl|gawk|mawk
set -e
here=$(cd "$(dirname "$0")" && pwd)/peers
tool=$1
export LC_ALL=C
while IFS= read -r line || [ -n "$line" ]; do
  dir=${line%%[ $'\r']*}
  dir=${dir//\\//}
  [ -n "$dir" ] && dir="$dir/"
  [ -e "${dir}FILES.BAK" ] && rm -f "${dir}FILES.BAK"
  case $tool in
    sed)
      sed -i.bak -E -f "$here/spacing.sed" "${dir}FILES.BBS"
      mv "${dir}FILES.BBS.bak" "${dir}FILES.BAK" ;;
    perl)
      perl -i.bak -p "$here/spacing.pl" "${dir}FILES.BBS"
      mv "${dir}FILES.BBS.bak" "${dir}FILES.BAK" ;;
    gawk|mawk)
      mv "${dir}FILES.BBS" "${dir}FILES.BAK"
      "$tool" -f "$here/spacing.awk" "${dir}FILES.BAK" >"${dir}FILES.BBS" ;;
    *) echo "peer.sh: unknown peer $tool" >&2; exit 2 ;;
  esac
done <AREALIST.CTL
