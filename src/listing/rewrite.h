// Backup and rewrite of one area's listing.
#pragma once

#include <string>

// Writes dir's FILES.BBS anew with spaced counters under a work name (FILES.$$$ in the
// listing's case), puts it on stable storage, then swaps it in: the old backup goes, the
// listing becomes FILES.BAK and the work file takes the listing's name. With KillBackups the
// backup goes afterwards. A listing that does not open is left alone and reported not found.
void RewriteListing(const std::string& dir);
// Deletes dir's FILES.BAK if it opens for reading.
void DeleteBackup(const std::string& dir);
