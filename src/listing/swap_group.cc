#include "listing/swap_group.h"

#include <deque>
#include <set>
#include <vector>

#include "display/problem_lines.h"
#include "display/problem_store.h"
#include "display/status_window.h"
#include "listing/rewrite.h"
#include "options/program_options.h"
#include "platform/area_steps.h"
#include "platform/io_result.h"
#include "platform/run_time.h"

int SwapGroupAreasMax = 64;

namespace {

constexpr int kDefaultAreasMax = 64;
constexpr const char* kLeftAsItIs = ": the area is left as it is";

// In walk order. A deque: an area's place stays put while more join.
std::deque<GroupedArea> group;
std::int64_t group_bytes = 0;
// The area whose step runs while the group is finished; -1 between the steps of the group.
int at = -1;
// The end of the run finishes the group: no step may end it again.
bool ending = false;
std::set<DosFileId> swapped;
RtExitHook saved_exit_proc = nullptr;

// Runs one of the area's steps: checked in the runner's own area, where a failure ends the
// run; with checking off in a shared one, and at the end of the run. False when it failed.
template <typename Step>
[[nodiscard]] bool GroupStep(const DosArea& area, Step step) {
  IoChecking = !area.Shared && !ending;
  (void)IoResult();
  step();
  IoChecking = true;
  return IoResult() == 0;
}

// The area a fatal report names while its step runs.
void AtArea(int i) {
  at = i;
  SetAreaAtWork("Processing " + group[static_cast<std::size_t>(i)].Area.Dir + "FILES.BBS");
}

// A listing already renamed to the backup's name comes back, and the work file goes: the area
// is as it was. Closed once its name is gone, so that its lock keeps another run from making
// a work file of its own there first. Soft: whatever fails here, what the sysop reads stays
// the first failure.
void Undo(GroupedArea& grouped) {
  if (grouped.ListingMoved) (void)DosAreaRename(grouped.Area, grouped.Backup, grouped.Listing);
  grouped.ListingMoved = false;
  (void)DosAreaDelete(grouped.Area, grouped.Work);
  if (grouped.WorkHandle != DosNoHandle) (void)DosClose(grouped.WorkHandle);
  grouped.WorkHandle = DosNoHandle;
  grouped.Stage = GroupStage::Left;
}

// A step failed in a shared area: it goes back to what it was, and the line names the file in
// the way and why.
void Leave(GroupedArea& grouped) {
  std::string failure = DosLastFailure();
  Undo(grouped);
  ShowProblem(failure + kLeftAsItIs);
  ++AreasLeftAsTheyWere;
}

// The area's step, which leaves it where it fails.
template <typename Step>
[[nodiscard]] bool StepOrLeave(GroupedArea& grouped, Step step) {
  if (GroupStep(grouped.Area, step)) return true;
  Leave(grouped);
  return false;
}

// The file systems of a group's areas, for one of its commits: synced whole, or not to be had
// so (its sync refused or failed), each area there then synced on its own.
struct FileSystemSyncs {
  std::set<std::uint64_t> Whole;
  std::set<std::uint64_t> OneByOne;
};

// Whether the area's file system is on the disk whole for this commit, synced as its first
// area there asks. Soft: a file system's failure may be another file's, and each area then
// tells its own.
bool SyncedWhole(FileSystemSyncs& syncs, GroupedArea& grouped) {
  std::uint64_t device = grouped.Area.Id.Device;
  if (syncs.Whole.count(device) != 0) return true;
  if (syncs.OneByOne.count(device) != 0) return false;
  bool whole = false;
  if (IoSoft([&] { whole = FileSyncFileSystem(grouped.WorkHandle); }) != 0) whole = false;
  (whole ? syncs.Whole : syncs.OneByOne).insert(device);
  return whole;
}

// The group's work files on stable storage: one sync of each file system, as its first area
// there asks; where that is not to be had, each file's own sync, the data of all of them on its
// way before the first waits. Ticks between the syncs.
void DataOnDisk() {
  SetStepAtWork("the new listing cannot be written");
  FileSystemSyncs syncs;
  for (std::size_t i = 0; i < group.size(); ++i) {
    GroupedArea& grouped = group[i];
    if (grouped.Stage != GroupStage::Written) continue;
    std::uint64_t device = grouped.Area.Id.Device;
    if (syncs.Whole.count(device) != 0) continue;
    if (syncs.OneByOne.count(device) == 0) {
      AtArea(static_cast<int>(i));
      if (SyncedWhole(syncs, grouped)) {
        TickClock();
        continue;
      }
      for (std::size_t k = i; k < group.size(); ++k) {
        GroupedArea& next = group[k];
        if (next.Stage == GroupStage::Written && next.Area.Id.Device == device)
          (void)IoSoft([&] { FileStartWriteback(next.WorkHandle); });
      }
    }
    AtArea(static_cast<int>(i));
    (void)StepOrLeave(grouped, [&] { FileSync(grouped.WorkHandle); });
    TickClock();
  }
  for (GroupedArea& grouped : group) {
    if (grouped.Stage == GroupStage::Written) grouped.Stage = GroupStage::Durable;
  }
}

// Whether the listing under its name is another file, or the same one changed, since it was
// read: a line the board added would be left in the backup alone. The area's work file then
// goes, and the listing is read again once the group is done.
bool ChangedSinceRead(GroupedArea& grouped) {
  DosFileStamp now;
  if (DosAreaStampAt(grouped.Area, grouped.Listing, now) == 0 && now == grouped.Read) return false;
  Undo(grouped);
  grouped.ReadAgain = true;
  return true;
}

// Unless the listing changed, the old backup goes and the listing takes the backup's name
// beside its own.
void MakeBackup(GroupedArea& grouped) {
  DosArea& area = grouped.Area;
  if (ChangedSinceRead(grouped)) return;
  // Another run may have swapped in a listing of its own, and made its backup, since the area
  // was opened: what holds the backup's name now is the one to delete.
  DosAreaLookAgain(area, grouped.Backup);
  SetStepAtWork("the old backup cannot be deleted");
  if (!StepOrLeave(grouped, [&] { DeleteBackup(area); })) return;
  SetStepAtWork("the listing cannot be kept as the backup");
  bool linked = false;
  if (!StepOrLeave(grouped, [&] { linked = FileLink(area, grouped.Listing, grouped.Backup); }))
    return;
  grouped.NoLinks = !linked;
  grouped.Stage = GroupStage::Linked;
}

// The work file takes the listing's place. Without hard links the listing takes the backup's
// name first: between these two renames only FILES.BAK holds the old listing. That rename is
// on the disk before the second, which could otherwise outlive it and leave the old listing
// with no name at all.
void Replace(GroupedArea& grouped) {
  DosArea& area = grouped.Area;
  if (grouped.NoLinks) {
    SetStepAtWork("the listing cannot be kept as the backup");
    if (!StepOrLeave(grouped, [&] { FileRename(area, grouped.Listing, grouped.Backup); })) return;
    grouped.ListingMoved = true;
    if (!StepOrLeave(grouped, [&] { FileSyncDir(area, grouped.Backup); })) return;
  }
  SetStepAtWork("the new listing cannot take the listing's place");
  if (!StepOrLeave(grouped, [&] { FileReplace(area, grouped.Work, grouped.Listing); })) return;
  grouped.ListingMoved = false;
  grouped.Stage = GroupStage::Replaced;
}

// With KillBackups: the swaps on the disk, then the backups this run made go. A failure keeps
// the area's backup, and the run goes on where the area is shared.
void KillBackups() {
  SetStepAtWork("the backup cannot be deleted");
  FileSystemSyncs syncs;
  for (std::size_t i = 0; i < group.size(); ++i) {
    GroupedArea& grouped = group[i];
    if (grouped.Stage != GroupStage::Replaced) continue;
    DosArea& area = grouped.Area;
    AtArea(static_cast<int>(i));
    bool killed = SyncedWhole(syncs, grouped);
    TickClock();
    if (!killed) {
      killed = GroupStep(area, [&] { FileSyncDir(area, grouped.Listing); });
      TickClock();
    }
    if (killed) {
      ShowStatus("Killing " + area.Dir + "FILES.BAK");
      // The backup this run made, under its exact name: no other entry can stand in for it.
      killed = GroupStep(area, [&] { DeleteIfOpens(area, grouped.Backup); });
    }
    if (!killed) {
      ShowProblem(DosLastFailure() + ": the backup is kept");
      ++AreasLeftAsTheyWere;
    }
  }
}

// Closed last: its lock keeps another run out of the area until the area is done. Its data
// was on the disk before the swap.
void CloseArea(GroupedArea& grouped) {
  DosArea& area = grouped.Area;
  if (grouped.Stage == GroupStage::Replaced) {
    SetStepAtWork("the new listing cannot be closed; it is in place");
    DosHandle handle = grouped.WorkHandle;
    grouped.WorkHandle = DosNoHandle;
    if (!GroupStep(area, [&] { FileClose(handle); })) {
      ShowProblem(DosLastFailure() + ": the area is rewritten all the same");
      ++AreasLeftAsTheyWere;
    }
    swapped.insert(area.Id);
  }
  DosCloseArea(area);
}

void EndGroup() {
  ExitProc = saved_exit_proc;
  group.clear();
  group_bytes = 0;
  at = -1;
}

// The areas before the end's, whose work files are whole: each made durable and swapped in on
// its own where it can be, without a step that could end the run again.
void FinishSoftly(GroupedArea& grouped) {
  DosArea& area = grouped.Area;
  if (grouped.Stage == GroupStage::Written) {
    if (IoSoft([&] { FileSync(grouped.WorkHandle); }) != 0) return Undo(grouped);
    grouped.Stage = GroupStage::Durable;
  }
  if (grouped.Stage == GroupStage::Durable) {
    // One whose listing changed is left as it is: the run ends before it could be read again.
    MakeBackup(grouped);
    if (grouped.Stage != GroupStage::Linked) return;
  }
  if (grouped.Stage == GroupStage::Linked) {
    if (!grouped.NoLinks && IoSoft([&] { FileSyncDir(area, grouped.Listing); }) != 0)
      return Undo(grouped);
    Replace(grouped);
  }
}

// The hook of an end of the run while the group holds areas. The rest of the end, and the
// report, have the runner's rights.
void EndOfRunInGroup() {
  ExitProc = saved_exit_proc;
  ending = true;
  bool broken = ExitCode == ExitBreak && ErrorAddr == 0;
  std::size_t before = at < 0 ? group.size() : static_cast<std::size_t>(at);
  for (std::size_t i = 0; i < group.size(); ++i) {
    GroupedArea& grouped = group[i];
    if (grouped.Stage != GroupStage::Replaced && grouped.Stage != GroupStage::Left) {
      if (!broken && i < before) {
        FinishSoftly(grouped);
      } else {
        Undo(grouped);
      }
    }
    if (grouped.WorkHandle != DosNoHandle) (void)DosClose(grouped.WorkHandle);
    grouped.WorkHandle = DosNoHandle;
    DosCloseArea(grouped.Area);
  }
  IoChecking = true;
  ending = false;
  group.clear();
  group_bytes = 0;
  at = -1;
}

// One round: the group's work files durable, their backups' names, their swaps; the areas
// whose listings changed are read again into the next.
void FinishRound() {
  DataOnDisk();
  // A break leaves every area as it was: nothing of them has changed yet.
  RtCheckBreak();
  // From here on to the swaps the clock does not tick: a break there would leave areas between
  // their backups and their swaps.
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i].Stage != GroupStage::Durable) continue;
    AtArea(static_cast<int>(i));
    MakeBackup(group[i]);
  }
  // The backups' names on the disk before the listings they keep are replaced: else the swap
  // could outlive the link, and the next run back up the new listing.
  SetStepAtWork("the listing cannot be kept as the backup");
  FileSystemSyncs syncs;
  for (std::size_t i = 0; i < group.size(); ++i) {
    GroupedArea& grouped = group[i];
    if (grouped.Stage != GroupStage::Linked || grouped.NoLinks) continue;
    if (syncs.Whole.count(grouped.Area.Id.Device) != 0) continue;
    AtArea(static_cast<int>(i));
    if (!SyncedWhole(syncs, grouped)) {
      (void)StepOrLeave(grouped, [&] { FileSyncDir(grouped.Area, grouped.Backup); });
    }
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i].Stage != GroupStage::Linked) continue;
    AtArea(static_cast<int>(i));
    // Looked at once more: the commit took a while, in which the board may have written.
    if (!ChangedSinceRead(group[i])) Replace(group[i]);
  }
  at = -1;
  TickClock();
  if (RunSettings.KillBackups) KillBackups();
  // Those read again stay open, out of the group.
  std::vector<GroupedArea> again;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i].ReadAgain) {
      again.push_back(std::move(group[i]));
      continue;
    }
    AtArea(static_cast<int>(i));
    CloseArea(group[i]);
  }
  EndGroup();
  EndAreaAtWork();
  TickClock();
  for (GroupedArea& grouped : again) RewriteAgain(grouped.Area, grouped.Reads + 1);
}

}  // namespace

void InitSwapGroup() {
  group.clear();
  group_bytes = 0;
  at = -1;
  swapped.clear();
  SwapGroupAreasMax = kDefaultAreasMax;
  std::string value;
  if (DosGetEnv("QUANDEL_GROUP_AREAS", value) && !value.empty() && value.size() < 6 &&
      value.find_first_not_of("0123456789") == std::string::npos && std::stoi(value) >= 1) {
    SwapGroupAreasMax = std::stoi(value);
  }
}

void AddToSwapGroup(DosArea& area, GroupedArea grouped) {
  if (group.empty()) {
    saved_exit_proc = ExitProc;
    ExitProc = EndOfRunInGroup;
  }
  grouped.Area = std::move(area);
  area = DosArea();
  group_bytes += grouped.Read.Size;
  group.push_back(std::move(grouped));
  if (static_cast<int>(group.size()) >= SwapGroupAreasMax || group_bytes >= SwapGroupBytesMax)
    FinishSwapGroup();
}

void FinishSwapGroup() {
  while (!group.empty()) FinishRound();
}

bool SwapGroupHolds(const DosFileId& id) {
  for (const GroupedArea& grouped : group) {
    if (grouped.Area.Id == id) return true;
  }
  return false;
}

bool SwappedInThisRun(const DosFileId& id) {
  return swapped.count(id) != 0;
}
