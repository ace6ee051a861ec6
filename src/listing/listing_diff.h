// The rehearsal's picture of one listing: a unified diff between the listing as it is and the
// listing that a run writes from it, which `patch` applies.
#pragma once

#include <string>

#include "platform/text_file.h"

// Writes on StdOut what `diff -u` shows between listing (open for reading, not yet read) and
// what SpaceListing makes of it: a section headed "--- path" and "+++ path" (quoted as `diff`
// quotes a name that holds blanks, quotes or controls) with hunks of three lines of context,
// or nothing when the run would write the listing byte for byte as it is. Lines are as `patch`
// takes them, each up to an LF: a line of the run's that ended in a bare CR or LF, a Ctrl-Z
// and all after it, and a last line without its line end all show as changed. Reads the
// listing again by its name for each side of a hunk, so that memory stays flat whatever the
// length of the listing or of its lines. Counts the counters spaced in EntriesSpaced, once.
// Returns whether a section was written.
bool DiffListing(TextFile& listing, const std::string& path);
// A host path for a diff header: as it is, or between double quotes with C escapes when it
// holds a blank, a quote, a backslash or a control character.
std::string PatchName(const std::string& path);
