// The areas whose new listings are written and wait to take their listings' places together:
// one commit makes all their work files durable, one more their backups' names, then each is
// swapped in. On a journalling file system each commit costs a journal's write, which one area
// at a time would pay twice over for every area.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

// Where an area of the group stands.
enum class GroupStage : std::uint8_t {
  Written,   // its work file written out, writeback under way
  Durable,   // the work file on stable storage
  Linked,    // the old backup gone, the listing's second name made (or none, without links)
  Replaced,  // the work file under the listing's name
  Left,      // left as it was, or to be read again: its work file gone
};

// An area of the group: open, with everything its swap needs but the work file's buffer.
struct GroupedArea {
  DosArea Area;
  // Last parts of names in the area: the listing as on disk, its work file and its backup.
  std::string Listing;
  std::string Work;
  std::string Backup;
  // The work file, open: its lock keeps another run out of the area until the area is done.
  DosHandle WorkHandle = DosNoHandle;
  DosFileStamp Read;  // the listing as it was read
  int Reads = 0;      // passes over the listing before this one
  GroupStage Stage = GroupStage::Written;
  bool NoLinks = false;       // the file system has no hard links: two renames instead
  bool ListingMoved = false;  // of those, the first is done
  bool ReadAgain = false;     // left because its listing changed: it is read again
};

// The most areas in a group: QUANDEL_GROUP_AREAS where it is a number from 1 (each area swapped
// in before the next is read, one area at a time), else 64.
extern int SwapGroupAreasMax;
// The most bytes of listings a group's work files stand for.
inline constexpr std::int64_t SwapGroupBytesMax = std::int64_t{64} << 20;
// Forgets the group and the areas swapped in, and reads QUANDEL_GROUP_AREAS: start-up and
// test fixtures call it.
void InitSwapGroup();
// Takes the area (the caller's DosArea is left closed) into the group; a group full by areas
// or bytes is finished at once.
void AddToSwapGroup(DosArea& area, GroupedArea grouped);
// Makes the group's work files durable and swaps each in, as far as each can be: an area whose
// listing changed since it was read is read again; a step that fails in a shared area leaves
// it as it was. Every area is closed afterwards. An end of the run meanwhile, or while the
// group waits, undoes the area where it came; a break leaves every area not yet swapped as it
// was, any other end first makes durable and swaps the areas before it, softly.
void FinishSwapGroup();
// Whether the area waits in the group.
[[nodiscard]] bool SwapGroupHolds(const DosFileId& id);
// Whether the area's new listing took its listing's place in this run.
[[nodiscard]] bool SwappedInThisRun(const DosFileId& id);
