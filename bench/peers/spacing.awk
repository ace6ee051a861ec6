# The counter rule for POSIX awk (gawk, mawk), on CR LF listings.
BEGIN { ORS = "\r\n"; z = sprintf("%c", 26) }
{
  s = $0
  sub(/\r$/, "", s)
  if (substr(s, 1, 1) == z) exit
  if (substr(s, 1, 1) != " ") {
    c = index(s, "]")
    if (c > 13 && c < length(s)) {
      if (substr(s, c + 1, 1) != " ") s = substr(s, 1, c) " " substr(s, c + 1)
      o = index(s, "[")
      if (o > 0 && o < c) {
        in_ = substr(s, o + 1, c - o - 1)
        gsub(/ /, "", in_)
        s = substr(s, 1, o) in_ substr(s, c)
      }
    }
  }
  print s
}
