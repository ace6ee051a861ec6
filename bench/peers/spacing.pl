# The counter rule for perl -pe, on CR LF listings.
s/\r?\n\z//;
if (/^\x1a/) { $_ = ""; close ARGV; next; }
if (/^[^] ][^]]{12,}\]./s) {
  my $c = index($_, "]");
  substr($_, $c + 1, 0) = " " if substr($_, $c + 1, 1) ne " ";
  my $o = index($_, "[");
  if ($o >= 0 && $o < $c) { (my $in = substr($_, $o + 1, $c - $o - 1)) =~ tr/ //d; substr($_, $o + 1, $c - $o - 1) = $in; }
}
$_ .= "\r\n";
