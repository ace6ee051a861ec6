// The rehearsal of one area's listing (--dry-run): what a run would change, told on StdOut.
#pragma once

#include <string>

#include "platform/dos.h"

// Listings whose rehearsal showed a change, over the whole rehearsal.
extern int ListingsChanged;

// The rehearsal's exit codes, as `diff` has them: no listing would change, some would, or it
// met trouble (what a run would end with 23 for, a control file that cannot be read, or a
// fatal end).
inline constexpr int ExitNothingChanges = 0;
inline constexpr int ExitSomeChange = 1;
inline constexpr int ExitRehearsalTrouble = 2;

// Reads the open area's FILES.BBS as RewriteListing does and writes on StdOut the unified diff
// between it and the listing that the run would write (DiffListing), under its host path; writes no
// file. The counters the run would space are counted in EntriesSpaced. An area that the run
// would pass over (the listing not found, its work name taken, another run at work there) is
// reported as the run reports it and shows no section.
void RehearseListing(DosArea& area);
