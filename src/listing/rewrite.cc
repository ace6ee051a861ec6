#include "listing/rewrite.h"

#include "display/problem_lines.h"
#include "display/status_window.h"
#include "listing/space_counter.h"
#include "options/program_options.h"
#include "platform/text_file.h"

namespace {

std::string ListingName(const std::string& dir) {
  return dir + "FILES.BBS";
}
std::string BackupName(const std::string& dir) {
  return dir + "FILES.BAK";
}

void ReportNotFound(const std::string& dir) {
  ShowProblem(ListingName(dir) + " not found");
}

}  // namespace

void DeleteBackup(const std::string& dir) {
  TextFile backup;
  TextAssign(backup, BackupName(dir));
  if (TextResetSoft(backup) != 0) return;
  TextClose(backup);
  FileErase(backup.Name);
}

bool MakeBackup(const std::string& dir) {
  DeleteBackup(dir);
  TextFile listing;
  TextAssign(listing, ListingName(dir));
  if (TextResetSoft(listing) != 0) return false;
  TextClose(listing);
  FileRename(ListingName(dir), BackupName(dir));
  return true;
}

void RewriteListing(const std::string& dir) {
  if (!MakeBackup(dir)) {
    ReportNotFound(dir);
    return;
  }
  TextFile backup;
  TextAssign(backup, BackupName(dir));
  int code = TextResetSoft(backup);
  TickClock();
  if (code != 0) {
    // Nothing has been written yet: the listing goes back under its own name, untouched.
    FileRename(BackupName(dir), ListingName(dir));
    ReportNotFound(dir);
    return;
  }
  // Created only now that the old text is safe in a backup that reads.
  TextFile listing;
  TextAssign(listing, ListingName(dir));
  TextRewrite(listing);
  static std::string line;  // kept between areas, so that its storage is reused
  while (!TextEof(backup)) {
    // Checked: a line that cannot be read ends the run with the backup kept, never a gap.
    TextReadLine(backup, line);
    TickClock();
    if (line.empty() || line[0] != ' ') SpaceCounter(line);
    TextWriteLine(listing, line);
    TickClock();
  }
  TextClose(backup);
  TickClock();
  // The backup is about to go: the new listing must be on the disk first.
  if (RunSettings.KillBackups) TextSync(listing);
  TextClose(listing);
  TickClock();
  if (RunSettings.KillBackups) {
    ShowStatus("Killing " + BackupName(dir));
    DeleteBackup(dir);
  }
}
