#include "listing/rewrite.h"

#include "display/problem_lines.h"
#include "display/problem_store.h"
#include "display/status_window.h"
#include "listing/line_walk.h"
#include "listing/swap_group.h"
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

namespace {

// The area whose new listing is being written aside, until it joins the group of areas that
// wait for their swaps. An end of the run meanwhile undoes it: the work file goes.
struct PendingSwap {
  DosArea* Area = nullptr;
  // Last parts of names in the area.
  std::string Work;
  std::string Listing;  // its name as on disk
  std::string Backup;
  TextWriter* WorkFile = nullptr;      // open while it is written
  DosHandle WorkHandle = DosNoHandle;  // then written out, its handle kept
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
  if (pending.WorkHandle != DosNoHandle) (void)DosClose(pending.WorkHandle);
  DosArea& area = *pending.Area;
  // Soft: whatever fails here, the end and its report stay those of the first failure.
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

// How often a listing that changed while it was worked is read again from its start.
constexpr int kRereadsMax = 3;

// One pass over the open listing: the work file written and handed to the group with the
// area, which then is the group's. False when the area is left as it is.
bool RewriteOpenListing(DosArea& area, const std::string& leaf, TextFile& listing, TextWriter& work,
                        int reads) {
  DosFileStamp read;
  if (DosStampOf(listing.Handle, read) != 0) {
    TextClose(listing);
    ShowProblem(DosLastFailure() + kLeftAsItIs);
    ++AreasLeftAsTheyWere;
    return false;
  }
  if (ReportHoles(area, listing)) {
    TextClose(listing);
    return false;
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
      return false;
    }
    std::string failure = DosLastFailure();
    if (ReportObstacle(area, swap.Work, code == DosAccessDenied)) {
      TextClose(listing);
      return false;
    }
    if (area.Shared) {
      TextClose(listing);
      ShowProblem(failure + kLeftAsItIs);
      ++AreasLeftAsTheyWere;
      return false;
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
    return false;
  }
  if (!SwapStep([&] { TextClose(listing); })) return false;
  TickClock();
  // Written out, its buffer free for the next area; the handle keeps the area's lock.
  if (!SwapStep([&] { pending.WorkHandle = TextHandOver(work); })) return false;
  pending.WorkFile = nullptr;
  GroupedArea grouped;
  grouped.Listing = swap.Listing;
  grouped.Work = swap.Work;
  grouped.Backup = swap.Backup;
  grouped.WorkHandle = pending.WorkHandle;
  grouped.Read = read;
  grouped.Reads = reads;
  EndPending();
  AddToSwapGroup(area, std::move(grouped));
  return true;
}

// Pass reads over the area's listing, which hands it to the group. False, with the area
// still open, when it is left as it is.
bool RewriteFrom(DosArea& area, int reads) {
  // Kept from area to area with their buffers, as the rule's room is: a run over thousands of
  // areas makes each buffer once.
  static TextFile listing;
  static TextWriter work;
  if (reads > kRereadsMax) {
    ShowProblem(ListingName(area) + " changed during the run: left as it is");
    ++AreasLeftAsTheyWere;
    return false;
  }
  std::string leaf;
  if (!OpenListing(area, listing, leaf)) return false;
  return RewriteOpenListing(area, leaf, listing, work, reads);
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
  DosFileId id = area.Id;
  if (!RewriteFrom(area, 0)) return false;
  return SwapGroupHolds(id) || SwappedInThisRun(id);
}

void RewriteAgain(DosArea& area, int reads) {
  if (!RewriteFrom(area, reads)) DosCloseArea(area);
}
