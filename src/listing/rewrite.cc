#include "listing/rewrite.h"

#include "display/problem_lines.h"
#include "display/status_window.h"
#include "listing/space_counter.h"
#include "options/program_options.h"
#include "platform/run_time.h"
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

// The area whose new listing is being written aside. An end of the run before its swap is
// complete undoes what the swap began: the work file goes, and a listing that was already
// renamed to the backup name (where there are no links) comes back under its own name.
struct PendingSwap {
  std::string Work;
  std::string Listing;  // its name as on disk
  std::string Backup;
  bool ListingMoved = false;
};
PendingSwap pending;
RtExitHook saved_exit_proc = nullptr;

void UndoPendingSwap() {
  ExitProc = saved_exit_proc;
  // Soft: whatever fails here, the end and its report stay those of the first failure.
  if (pending.ListingMoved) (void)DosRename(pending.Backup, pending.Listing);
  (void)DosDelete(pending.Work);
  pending = PendingSwap{};
}

// The hook is in the chain only while an area's swap is pending.
void BeginPending(const PendingSwap& swap) {
  pending = swap;
  saved_exit_proc = ExitProc;
  ExitProc = UndoPendingSwap;
}

void EndPending() {
  ExitProc = saved_exit_proc;
  pending = PendingSwap{};
}

// Deletes the old backup, keeps the listing as the backup and puts the work file in its
// place, so that the listing's name always holds a whole listing, old or new.
void MakeBackup(const std::string& dir) {
  DeleteBackup(dir);
  if (FileLink(pending.Listing, pending.Backup)) {
    FileReplace(pending.Work, pending.Listing);
    return;
  }
  // No hard links here: between these two renames only FILES.BAK holds the old listing.
  FileRename(pending.Listing, pending.Backup);
  pending.ListingMoved = true;
  FileReplace(pending.Work, pending.Listing);
}

// The counter rule needs only a line's head, and the first piece of a long line holds it and
// the byte after it.
static_assert(TextLineHead >= CounterHead);

// A line that goes on past the piece read: the rule looks at that first piece, and the rest of
// the line is copied as it is read, piece by piece, so that no line is ever held whole.
void CopyLongLine(TextFile& listing, TextFile& work, std::string_view piece, SpacedLine& spaced) {
  if (piece[0] != ' ' && SpaceCounter(piece, spaced)) {
    TextWrite(work, spaced.Head);
    TextWrite(work, spaced.Middle);
    TextWrite(work, spaced.Tail);
  } else {
    TextWrite(work, piece);
  }
  for (;;) {
    TextReadLine(listing, piece);
    TickClock();
    if (!listing.LineGoesOn) break;
    TextWrite(work, piece);
  }
  TextWriteLine(work, piece);
}

}  // namespace

void DeleteBackup(const std::string& dir) {
  TextFile backup;
  TextAssign(backup, BackupName(dir));
  if (TextResetSoft(backup) != 0) return;
  TextClose(backup);
  FileErase(backup.Name);
}

void RewriteListing(const std::string& dir) {
  TextFile listing;
  TextAssign(listing, ListingName(dir));
  int code = TextResetSoft(listing);
  std::string leaf;
  if (code == 0) code = DosNameOnDisk(listing.Name, leaf);
  TickClock();
  if (code != 0) {
    ReportNotFound(dir);
    return;
  }
  // The work file and the backup take the listing's letter case (files.$$$ beside files.bbs),
  // and the new listing its exact name, so that no other entry of the directory is touched.
  PendingSwap swap;
  swap.Listing = dir + leaf;
  swap.Work = dir + leaf.substr(0, leaf.size() - 3) + "$$$";
  swap.Backup = BackupName(dir);
  TextFile work;
  TextAssign(work, swap.Work);
  TextRewriteNew(work, listing);
  TextPassRuns(work, listing);
  BeginPending(swap);
  static SpacedLine spaced;  // kept between areas, so that its storage is reused
  std::string_view line;
  while (!TextEof(listing)) {
    // Checked: a line that cannot be read ends the run with the listing whole.
    TextReadLine(listing, line);
    TickClock();
    if (listing.LineGoesOn) {
      CopyLongLine(listing, work, line, spaced);
    } else if ((line.empty() || line[0] != ' ') && SpaceCounter(line, spaced)) {
      TextWriteLine(work, spaced.Head, spaced.Middle, spaced.Tail);
    } else {
      TextWriteLine(work, line);
    }
    TickClock();
  }
  TextClose(listing);
  TickClock();
  // On stable storage before it can take the listing's place.
  TextSync(work);
  TextClose(work);
  TickClock();
  MakeBackup(dir);
  EndPending();
  TickClock();
  if (RunSettings.KillBackups) {
    // The swap must be on the disk before the only other copy of the old listing goes.
    FileSyncDir(swap.Listing);
    ShowStatus("Killing " + BackupName(dir));
    DeleteBackup(dir);
  }
}
