// Backup and rewrite of one area's listing.
#pragma once

#include <string>

// Backs up dir's FILES.BBS as FILES.BAK and writes it anew with spaced counters; with
// KillBackups the backup goes afterwards. When the listing cannot be backed up it stays as it
// was and the area is reported not found.
void RewriteListing(const std::string& dir);
// Deletes an old backup, then renames the listing to the backup name; false when the listing
// did not open, so no backup was made.
bool MakeBackup(const std::string& dir);
// Deletes dir's FILES.BAK if it opens for reading.
void DeleteBackup(const std::string& dir);
