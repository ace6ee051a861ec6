// Backup and rewrite of one area's listing.
#pragma once

#include <string>

#include "platform/text_file.h"

// Writes the open area's FILES.BBS anew with spaced counters under a work name (FILES.$$$ in the
// listing's case) and hands the area to the group of areas that wait for their swaps
// (swap_group.h), which then holds it open and leaves the caller's closed: put on stable
// storage, the old backup goes, the listing becomes FILES.BAK and the work file takes the
// listing's name. With KillBackups the backup goes afterwards. A listing that does not open is
// left alone and reported not found. In an area that others can write, a step that fails
// leaves the area as it was, with a line that names the file and why, and the run goes on. A
// listing whose name holds another file, or the same one changed, when the swap comes is read
// again from its start. True when the new listing took the listing's place or waits in the
// group to take it.
bool RewriteListing(DosArea& area);
// The group's area whose listing changed before its swap, read again as its pass reads (from
// 0): into the group, or closed when it is left as it is, as after too many passes.
void RewriteAgain(DosArea& area, int reads);
// Deletes leaf of the area if it opens for reading. A link there goes as a name: what it
// points at is never opened.
void DeleteIfOpens(DosArea& area, const std::string& leaf);
// A listing with a hole before its end (or one that cannot be asked): reported, counted as
// trouble, and true returned; the area is then left as it is.
[[nodiscard]] bool ReportHoles(const DosArea& area, TextFile& listing);
// Areas left as they were for trouble in this run: a step that failed in a shared area, an
// obstacle, a listing with holes or one that kept changing.
extern int AreasLeftAsTheyWere;
// Deletes the area's FILES.BAK if it opens for reading.
void DeleteBackup(DosArea& area);
// Opens the area's FILES.BBS for reading and gives its last part as on disk; a listing that does
// not open is reported not found, and false returned.
[[nodiscard]] bool OpenListing(DosArea& area, TextFile& listing, std::string& leaf);
// The work name beside the listing's last part on disk: FILES.$$$ in its letter case.
std::string WorkNameFor(const std::string& leaf);
// What stands under the work name and may not be removed (a directory, a read-only file,
// anything not a regular file, and once its removal was refused any file): reported with a
// stranger owner, and true returned; the area is then left as it is.
[[nodiscard]] bool ReportObstacle(DosArea& area, const std::string& work, bool refused = false);
