#include "listing/rewrite.h"

#include "display/problem_lines.h"
#include "display/problem_store.h"
#include "display/status_window.h"
#include "listing/line_walk.h"
#include "options/program_options.h"
#include "platform/area_steps.h"
#include "platform/run_time.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"
#include "text/text_ops.h"

namespace {

std::string ListingName(const DosArea& area) {
  return area.Dir + "FILES.BBS";
}
std::string BackupName(const DosArea& area) {
  return area.Dir + "FILES.BAK";
}

// A listing the host refused as ambiguous is named with the entries that stand for it.
void ReportNotFound(DosArea& area) {
  std::string ambiguous = DosTakeAmbiguity(area);
  ShowProblem(ambiguous.empty() ? ListingName(area) + " not found"
                                : ambiguous + ": the area is left as it is");
}

// How long a run waits for another that rewrites the same area, and how often it looks.
constexpr int kInUseWaitMs = 10'000;
constexpr int kInUsePollMs = 100;

}  // namespace

int AreasLeftAsTheyWere = 0;

bool ReportHoles(const DosArea& area, TextFile& listing) {
  bool holes = false;
  if (DosHasHoles(listing.Handle, holes) != 0) {
    ShowProblem(DosLastFailure() + ": the area is left as it is");
  } else if (holes) {
    // Room never written reads as zeros: a board does not write such a listing, and a sparse
    // one of a gigabyte would be written out in full.
    ShowProblem(ListingName(area) + " has holes, which no board writes: the area is left as it is");
  } else {
    return false;
  }
  ++AreasLeftAsTheyWere;
  return true;
}

// The work name is the program's own, but anyone who can write the area can put something
// there: what the run may not remove keeps the area as it is, and the run goes on.
bool ReportObstacle(DosArea& area, const std::string& work, bool refused) {
  const char* what = nullptr;
  const char* after = "";
  // The name exactly, as the work file is made: an entry in another case is not in its way.
  switch (DosAreaEntryExact(area, work)) {
    case DosEntry::File:
      if (!refused) return false;
      what = "a file";
      after = " that may not be removed";
      break;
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
  std::string owner = DosStrangerOwnerOf(area, work);
  if (!owner.empty()) owner = " owned by " + owner;
  ShowProblem(area.Dir + "FILES.$$$ is " + what + owner + after + ": the area is left as it is");
  ++AreasLeftAsTheyWere;
  return true;
}

namespace {

// Deletes leaf of the area if it opens for reading. A link there goes as a name: what it
// points at is never opened.
void DeleteIfOpens(DosArea& area, const std::string& leaf) {
  DosEntry entry = DosAreaEntryOf(area, leaf);
  if (entry == DosEntry::None) return;  // nothing there can open
  if (entry == DosEntry::Link) {
    FileErase(area, leaf);
    return;
  }
  static TextFile file;  // kept with its buffer, as the listing is
  TextAssign(file, area, leaf);
  if (TextResetSoft(file) != 0) return;
  TextClose(file);
  FileErase(area, leaf);
}

// The area whose new listing is being written aside. An end of the run before its swap is
// complete undoes what the swap began: the work file goes, and a listing that was already
// renamed to the backup name (where there are no links) comes back under its own name.
struct PendingSwap {
  DosArea* Area = nullptr;
  // Last parts of names in the area.
  std::string Work;
  std::string Listing;  // its name as on disk
  std::string Backup;
  bool ListingMoved = false;
  TextWriter* WorkFile = nullptr;  // open while it is written
};
PendingSwap pending;
RtExitHook saved_exit_proc = nullptr;

// The area stays open where the walk goes on in it.
void UndoSwap(bool close_area) {
  ExitProc = saved_exit_proc;
  IoChecking = true;
  // Closed as well as deleted, so that its room is free before the report is logged: on a
  // full disk the log is written there too.
  if (pending.WorkFile != nullptr) TextAbandon(*pending.WorkFile);
  DosArea& area = *pending.Area;
  // Soft: whatever fails here, the end and its report stay those of the first failure.
  if (pending.ListingMoved) (void)DosAreaRename(area, pending.Backup, pending.Listing);
  (void)DosAreaDelete(area, pending.Work);
  pending = PendingSwap{};
  // The report of an end has the runner's rights again.
  if (close_area) DosCloseArea(area);
}

// The hook of an end of the run: the rest of it, and the report, have the runner's rights.
void UndoPendingSwap() {
  UndoSwap(true);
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

constexpr const char* kLeftAsItIs = ": the area is left as it is";

// Runs one of the area's steps: checked in the runner's own area, where a failure ends the run;
// with checking off in a shared one, where anyone but the runner can change what is in it:
// nothing there can be relied on to let a step succeed, so a failure leaves the area and the
// walk goes on. False when it failed.
template <typename Step>
[[nodiscard]] bool AreaStep(const DosArea& area, Step step) {
  IoChecking = !area.Shared;
  (void)IoResult();
  step();
  IoChecking = true;
  return IoResult() == 0;
}

// A step of the pending swap failed in a shared area: the area goes back to what it was, and
// the line names the file in the way and why.
void UndoSwapOnFailure() {
  std::string failure = DosLastFailure();
  UndoSwap(false);
  ShowProblem(failure + kLeftAsItIs);
  ++AreasLeftAsTheyWere;
}

// A step of the swap itself: false, with the area as it was, when it failed.
template <typename Step>
[[nodiscard]] bool SwapStep(Step step) {
  if (AreaStep(*pending.Area, step)) return true;
  UndoSwapOnFailure();
  return false;
}

// Deletes the old backup, keeps the listing as the backup and puts the work file in its
// place, so that the listing's name always holds a whole listing, old or new. False when a
// step failed in a shared area, which is then as it was.
[[nodiscard]] bool MakeBackup(DosArea& area) {
  // Another run may have swapped in a listing of its own, and made its backup, since the area
  // was opened: what holds the backup's name now is the one to delete.
  DosAreaLookAgain(area, pending.Backup);
  SetStepAtWork("the old backup cannot be deleted");
  if (!SwapStep([&] { DeleteBackup(area); })) return false;
  SetStepAtWork("the listing cannot be kept as the backup");
  bool linked = false;
  if (!SwapStep([&] { linked = FileLink(area, pending.Listing, pending.Backup); })) return false;
  if (!linked) {
    // No hard links here: between these two renames only FILES.BAK holds the old listing.
    if (!SwapStep([&] { FileRename(area, pending.Listing, pending.Backup); })) return false;
    pending.ListingMoved = true;
  }
  SetStepAtWork("the new listing cannot take the listing's place");
  return SwapStep([&] { FileReplace(area, pending.Work, pending.Listing); });
}

enum class Pass { Done, Left, Changed };

// How often a listing that changed while it was worked is read again from its start.
constexpr int kRereadsMax = 3;

// One pass over the open listing: the work file written, synced and swapped in. The listing's
// name must still hold what was read when the swap comes; else the area is as it was and the
// pass says so.
Pass RewriteOpenListing(DosArea& area, const std::string& leaf, TextFile& listing,
                        TextWriter& work) {
  DosFileStamp read;
  if (DosStampOf(listing.Handle, read) != 0) {
    TextClose(listing);
    ShowProblem(DosLastFailure() + kLeftAsItIs);
    ++AreasLeftAsTheyWere;
    return Pass::Left;
  }
  if (ReportHoles(area, listing)) {
    TextClose(listing);
    return Pass::Left;
  }
  // The work file and the backup take the listing's letter case (files.$$$ beside files.bbs),
  // and the new listing its exact name, so that no other entry of the directory is touched.
  PendingSwap swap;
  swap.Area = &area;
  swap.Listing = leaf;
  swap.Work = WorkNameFor(leaf);
  // The name the link gives the backup: FILES.BAK in the listing's letter case.
  swap.Backup = CaseLike(leaf, "FILES.BAK");
  TextAssign(work, area, swap.Work);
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
      ShowProblem(ListingName(area) + " is in use by another run");
      TextClose(listing);
      return Pass::Left;
    }
    std::string failure = DosLastFailure();
    if (ReportObstacle(area, swap.Work, code == DosAccessDenied)) {
      TextClose(listing);
      return Pass::Left;
    }
    if (area.Shared) {
      TextClose(listing);
      ShowProblem(failure + kLeftAsItIs);
      ++AreasLeftAsTheyWere;
      return Pass::Left;
    }
    // Anything else in the way ends the run with its own code.
    TextRewriteNew(work, listing);
  }
  swap.WorkFile = &work;
  BeginPending(swap);
  SetStepAtWork("the new listing cannot be written");
  // A block that cannot be read ends the run, or leaves a shared area, with the listing whole.
  if (!SwapStep([&] { SpaceListing(listing, work); })) {
    TextAbandon(listing);
    return Pass::Left;
  }
  if (!SwapStep([&] { TextClose(listing); })) return Pass::Left;
  TickClock();
  // On stable storage before it can take the listing's place.
  if (!SwapStep([&] { TextSync(work); })) return Pass::Left;
  TickClock();
  // A line the board added since the listing was read would be left in the backup alone.
  DosFileStamp now;
  if (DosAreaStampAt(area, swap.Listing, now) != 0 || !(now == read)) {
    // Read again inside the same area, with its owner's rights.
    UndoSwap(false);
    return Pass::Changed;
  }
  // A break leaves the area as it was: nothing of it has changed yet.
  RtCheckBreak();
  if (!MakeBackup(area)) return Pass::Left;
  EndPending();
  TickClock();
  if (RunSettings.KillBackups) {
    // The swap must be on the disk before the only other copy of the old listing goes.
    SetStepAtWork("the backup cannot be deleted");
    bool killed = AreaStep(area, [&] { FileSyncDir(area, swap.Listing); });
    if (killed) {
      ShowStatus("Killing " + BackupName(area));
      // The backup this run made, under its exact name: no other entry can stand in for it.
      killed = AreaStep(area, [&] { DeleteIfOpens(area, swap.Backup); });
    }
    if (!killed) {
      ShowProblem(DosLastFailure() + ": the backup is kept");
      ++AreasLeftAsTheyWere;
    }
  }
  // Closed last: its lock keeps another run out of the area until the area is done. Its data
  // was on the disk before the swap.
  SetStepAtWork("the new listing cannot be closed; it is in place");
  if (!AreaStep(area, [&] { TextClose(work); })) {
    ShowProblem(DosLastFailure() + ": the area is rewritten all the same");
    ++AreasLeftAsTheyWere;
  }
  TickClock();
  return Pass::Done;
}

}  // namespace

bool OpenListing(DosArea& area, TextFile& listing, std::string& leaf) {
  TextAssign(listing, area, "FILES.BBS");
  int code = TextResetSoft(listing);
  if (code == 0) code = DosAreaNameOnDisk(area, "FILES.BBS", leaf);
  TickClock();
  if (code == 0) return true;
  ReportNotFound(area);
  return false;
}

std::string WorkNameFor(const std::string& leaf) {
  return leaf.substr(0, leaf.size() - 3) + "$$$";
}

void DeleteBackup(DosArea& area) {
  DeleteIfOpens(area, "FILES.BAK");
}

bool RewriteListing(DosArea& area) {
  // Kept from area to area with their buffers, as the rule's room is: a run over thousands of
  // areas makes each buffer once.
  static TextFile listing;
  static TextWriter work;
  for (int reads = 0;; ++reads) {
    std::string leaf;
    if (!OpenListing(area, listing, leaf)) return false;
    Pass pass = RewriteOpenListing(area, leaf, listing, work);
    if (pass != Pass::Changed) return pass == Pass::Done;
    if (reads == kRereadsMax) {
      ShowProblem(ListingName(area) + " changed during the run: left as it is");
      ++AreasLeftAsTheyWere;
      return false;
    }
  }
}
