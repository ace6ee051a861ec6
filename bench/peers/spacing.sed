# The counter rule for sed -E, on CR LF listings (run with LC_ALL=C).
s/\r$//
/^\x1a/Q
/^[^] ][^]]{12,}\]./{
  s/^([^]]*\])([^ ])/\1 \2/
  :gap
  s/^([^][]*\[[^] ]*) +/\1/
  t gap
}
s/$/\r/
