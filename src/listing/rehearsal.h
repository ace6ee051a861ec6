// The rehearsal of one area's listing (--dry-run): what a run would change, told on StdOut.
#pragma once

#include <string>

// Reads dir's FILES.BBS as RewriteListing does and applies the counter rule to each line,
// counted in EntriesSpaced, but writes no file: the first changed line is preceded by the
// listing's name alone on a line, and each one is shown as "-" and the old text, then "+" and
// the new, without line ends. A listing that does not open is reported not found, and one
// whose work name is taken as the run reports it; such an area shows no lines.
void RehearseListing(const std::string& dir);
