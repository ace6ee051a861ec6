#include "listing/rewrite.h"

#include "display/problem_lines.h"
#include "display/status_window.h"
#include "errors/problem_store.h"
#include "listing/line_walk.h"
#include "options/program_options.h"
#include "platform/run_time.h"
#include "platform/text_file.h"
#include "text/text_ops.h"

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

// How long a run waits for another that rewrites the same area, and how often it looks.
constexpr int kInUseWaitMs = 10'000;
constexpr int kInUsePollMs = 100;

}  // namespace

// The work name is the program's own, but anyone who can write the area can put something
// there: what the run may not remove keeps the area as it is, and the run goes on.
bool ReportObstacle(const std::string& dir, const std::string& work) {
  const char* what = nullptr;
  // The name exactly, as the work file is made: an entry in another case is not in its way.
  switch (DosEntryExact(work)) {
    case DosEntry::Directory:
      what = "a directory";
      break;
    case DosEntry::ReadOnlyFile:
      what = "a read-only file";
      break;
    case DosEntry::Other:
      what = "not a regular file";
      break;
    default:
      return false;
  }
  ShowProblem(dir + "FILES.$$$ is " + what + ": the area is left as it is");
  return true;
}

namespace {

// Deletes name if it opens for reading. A link there goes as a name: what it points at is
// never opened.
void DeleteIfOpens(const std::string& name) {
  DosEntry entry = DosEntryOf(name);
  if (entry == DosEntry::None) return;  // nothing there can open
  if (entry == DosEntry::Link) {
    FileErase(name);
    return;
  }
  static TextFile file;  // kept with its buffer, as the listing is
  TextAssign(file, name);
  if (TextResetSoft(file) != 0) return;
  TextClose(file);
  FileErase(file.Name);
}

// The area whose new listing is being written aside. An end of the run before its swap is
// complete undoes what the swap began: the work file goes, and a listing that was already
// renamed to the backup name (where there are no links) comes back under its own name.
struct PendingSwap {
  std::string Work;
  std::string Listing;  // its name as on disk
  std::string Backup;
  bool ListingMoved = false;
  TextFile* WorkFile = nullptr;  // open while it is written
};
PendingSwap pending;
RtExitHook saved_exit_proc = nullptr;

void UndoPendingSwap() {
  ExitProc = saved_exit_proc;
  // Closed as well as deleted, so that its room is free before the report is logged: on a
  // full disk the log is written there too.
  if (pending.WorkFile != nullptr) TextAbandon(*pending.WorkFile);
  // Soft: whatever fails here, the end and its report stay those of the first failure.
  if (pending.ListingMoved) (void)DosRename(pending.Backup, pending.Listing);
  (void)DosDelete(pending.Work);
  // The rest of the area's steps, and the report, have the runner's rights again.
  DosCloseArea();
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
  SetStepAtWork("the old backup cannot be deleted");
  DeleteBackup(dir);
  SetStepAtWork("the listing cannot be kept as the backup");
  bool linked = FileLink(pending.Listing, pending.Backup);
  if (!linked) {
    // No hard links here: between these two renames only FILES.BAK holds the old listing.
    FileRename(pending.Listing, pending.Backup);
    pending.ListingMoved = true;
  }
  SetStepAtWork("the new listing cannot take the listing's place");
  FileReplace(pending.Work, pending.Listing);
}

}  // namespace

bool OpenListing(const std::string& dir, TextFile& listing, std::string& leaf) {
  TextAssign(listing, ListingName(dir));
  int code = TextResetSoft(listing);
  if (code == 0) code = DosNameOnDisk(listing.Name, leaf);
  TickClock();
  if (code == 0) return true;
  ReportNotFound(dir);
  return false;
}

std::string WorkNameFor(const std::string& dir, const std::string& leaf) {
  return dir + leaf.substr(0, leaf.size() - 3) + "$$$";
}

void DeleteBackup(const std::string& dir) {
  DeleteIfOpens(BackupName(dir));
}

void RewriteListing(const std::string& dir) {
  // Kept from area to area with their buffers, as the rule's room is: a run over thousands of
  // areas makes each buffer once.
  static TextFile listing;
  static TextFile work;
  std::string leaf;
  if (!OpenListing(dir, listing, leaf)) return;
  // The work file and the backup take the listing's letter case (files.$$$ beside files.bbs),
  // and the new listing its exact name, so that no other entry of the directory is touched.
  PendingSwap swap;
  swap.Listing = dir + leaf;
  swap.Work = WorkNameFor(dir, leaf);
  // The name the link gives the backup: FILES.BAK in the listing's letter case.
  swap.Backup = dir + CaseLike(leaf, "FILES.BAK");
  TextAssign(work, swap.Work);
  SetStepAtWork("the new listing cannot be made");
  int code = TextRewriteNewSoft(work, listing);
  // Another run rewrites the area (from another control file): it is given a while to end.
  for (int waited = 0; code == DosLockViolation && waited < kInUseWaitMs; waited += kInUsePollMs) {
    DosWait(kInUsePollMs);
    TickClock();
    code = TextRewriteNewSoft(work, listing);
  }
  if (code != 0) {
    if (code == DosLockViolation) {
      ShowProblem(ListingName(dir) + " is in use by another run");
      TextClose(listing);
      return;
    }
    if (ReportObstacle(dir, swap.Work)) {
      TextClose(listing);
      return;
    }
    // Anything else in the way ends the run with its own code.
    TextRewriteNew(work, listing);
  }
  swap.WorkFile = &work;
  BeginPending(swap);
  SetStepAtWork("the new listing cannot be written");
  // Checked: a block that cannot be read ends the run with the listing whole.
  SpaceListing(listing, work);
  TextClose(listing);
  TickClock();
  // On stable storage before it can take the listing's place.
  TextSync(work);
  TickClock();
  MakeBackup(dir);
  EndPending();
  TickClock();
  if (RunSettings.KillBackups) {
    // The swap must be on the disk before the only other copy of the old listing goes.
    SetStepAtWork("the backup cannot be deleted");
    FileSyncDir(swap.Listing);
    ShowStatus("Killing " + BackupName(dir));
    // The backup this run made, under its exact name: no other entry can stand in for it.
    DeleteIfOpens(swap.Backup);
  }
  // Closed last: its lock keeps another run out of the area until the area is done.
  TextClose(work);
  TickClock();
}
