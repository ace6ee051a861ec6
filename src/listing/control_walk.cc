#include "listing/control_walk.h"

#include <algorithm>
#include <set>

#include "display/problem_lines.h"
#include "display/problem_store.h"
#include "display/status_window.h"
#include "listing/line_splitter.h"
#include "listing/rehearsal.h"
#include "listing/rewrite.h"
#include "listing/swap_group.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/run_time.h"
#include "platform/text_file.h"
#include "text/text_ops.h"

namespace {

const std::string kControlName = "AREALIST.CTL";
const std::string kLockName = "QUANDEL.LCK";
// A probe reads one line: the first page of a file holds it, or the start of it.
constexpr std::size_t kProbeRead = 4096;

// Opens name, tests for its end, reads its first line and closes it again. Of a long line only
// the first piece, its head, is read, so that no line is ever gathered. code is the DOS code of
// the open or the read that failed, 0 when none did. With area, name is the last part of a name
// in it.
ControlProbe ProbeFile(DosArea* area, const std::string& name, int& code) {
  static TextFile file;  // kept with its buffer from probe to probe
  static LineSplitter split;
  if (area != nullptr) {
    TextAssign(file, *area, name);
  } else {
    TextAssign(file, name);
  }
  code = TextResetSoft(file);
  TickClock();
  if (code != 0) return ControlMissing;
  ControlProbe result = ControlUnreadable;
  SplitStart(split, file, kProbeRead);
  // The test for the end is checked as the caller checks.
  if (SplitRead(split)) {
    TickClock();
    LinePiece piece;
    code = IoSoft([&] { (void)SplitLine(split, piece); });
    TickClock();
    result = code == 0 ? ControlOk : ControlUnreadable;
  }
  TextClose(file);
  TickClock();
  return result;
}

// Whether another control line follows: one checked read where no byte is held, after passing
// over the rest of a line that a failed read broke.
bool ControlLineFollows(LineSplitter& split, bool& broken) {
  LinePiece piece;
  while (broken) {
    if (!SplitLine(split, piece)) return false;
    broken = piece.End == LineEnd::GoesOn;
  }
  return split.At < split.Bytes.size() || SplitRead(split);
}

// The next control line, whole, read with checking off; its I/O result. A failed read gives
// the line up: broken says that its rest is still to be passed over.
int ReadControlLine(LineSplitter& split, std::string& line, bool& broken) {
  line.clear();
  bool whole = false;
  int code = IoSoft([&] {
    LinePiece piece;
    while (!whole && SplitLine(split, piece)) {
      line.append(piece.Text);
      whole = piece.End != LineEnd::GoesOn;
    }
  });
  broken = !whole;
  return code;
}

// The directories of the areas rehearsed so far, however the control file spelt them.
std::set<DosFileId> worked_areas;

// An area that waits in the group for its swap is swapped in first, as it would have been one
// area at a time, before its second line is looked at.
bool WorkedEarlier(const DosFileId& area) {
  if (SwapGroupHolds(area)) FinishSwapGroup();
  return worked_areas.count(area) != 0 || SwappedInThisRun(area);
}

// Once a run for each drive: every area on it is then not found, and this says why.
void ReportUnmappedDrive(const std::string& dir) {
  static std::string reported;
  char letter = dir[0];
  if (reported.find(letter) != std::string::npos) return;
  reported += letter;
  std::string drive(1, letter);
  ShowProblem("drive " + drive + ": is not mapped: set QUANDEL_DRIVE_" + drive +
              " to the directory that stands for it");
}

}  // namespace

void LockControlFile() {
  TextFile control;
  TextAssign(control, kControlName);
  if (TextResetSoft(control) != 0) return;
  TextClose(control);
  // Not the control file itself where the lock file can be made: anyone who may read the
  // control file could hold a lock on it.
  int code = DosLockRun(kLockName);
  if (code != 0 && code != DosLockViolation) {
    std::string cause = DosLastCause();
    // A run that may not write the directory (a board directory of root's, run as the sysop)
    // still keeps a second one out.
    code = DosLockRunOn(kControlName);
    if (code != 0 && code != DosLockViolation) {
      ShowProblem(kLockName + " cannot be made" + (cause.empty() ? "" : " (" + cause + ")") +
                  ": the run is not locked");
    }
  }
  if (code != DosLockViolation) return;
  ConWriteLine(StdErr, "AREALIST.CTL is in use by another run: nothing done");
  RtHalt(ExitControlBusy);
}

ControlProbe ProbeControlFile() {
  int code = 0;
  return ProbeFile(nullptr, kControlName, code);
}

std::string ListingProblem(DosArea& area) {
  std::string name = area.Dir + "FILES.BBS";
  int code = 0;
  // In an area that others can write, a listing that fails to be read is no reason to stop.
  bool checking = IoChecking;
  IoChecking = !area.Shared;
  bool readable = ProbeFile(&area, "FILES.BBS", code) == ControlOk;
  IoChecking = checking;
  if (IoResult() == 0 && readable) return std::string();
  // A listing the host refuses to read (its permission bits, a failing disk) is there: the
  // sysop is told why. A missing or empty one, a link that is not followed or no file at all
  // is not found.
  std::string cause = code == DosFileNotFound || code == DosPathNotFound ? "" : DosLastCause();
  if (code != 0 && !cause.empty()) return name + " cannot be read: " + cause;
  return name + " not found";
}

std::string NthWord(std::string_view line, int n) {
  for (int word = 1; word < n; ++word) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::string();
    line.remove_prefix(blank + 1);
  }
  return std::string(line.substr(0, line.find(' ')));
}

std::string AreaDirOf(std::string_view line) {
  std::string word = TrimBlanks(NthWord(line, 1));
  // Editors put a TAB between a directory and its description as often as a blank.
  word.erase(std::min(word.find('\t'), word.size()));
  return UpperCase437(EnsureBackslash(word));
}

void WalkControlFile() {
  TextFile control;
  TextAssign(control, kControlName);
  int code = TextResetSoft(control);
  TickClock();
  if (code != 0) return;
  LineSplitter split;
  SplitStart(split, control);
  std::string line;
  bool broken = false;
  while (ControlLineFollows(split, broken)) {
    code = ReadControlLine(split, line, broken);
    TickClock();
    if (code != 0) continue;
    RtCheckBreak();
    std::string dir = AreaDirOf(line);
    // Opened once: every step of the area works inside this directory, whatever is renamed
    // or swapped meanwhile.
    DosArea area;
    code = DosOpenArea(dir, area);
    TickClock();
    if (code == DosInvalidDrive) ReportUnmappedDrive(dir);
    std::string problem = code == 0 ? ListingProblem(area) : dir + "FILES.BBS not found";
    // The backup's name is looked at too: entries that differ only in case in a directory
    // others can write, none of them the one to take, leave the area for the sysop to clear.
    if (problem.empty()) (void)DosAreaEntryOf(area, "FILES.BAK");
    std::string ambiguous = DosTakeAmbiguity(area);
    if (!ambiguous.empty()) {
      ShowProblem(ambiguous + ": the area is left as it is");
      ++AreasLeftAsTheyWere;
    } else if (problem.empty()) {
      if (WorkedEarlier(area.Id)) {
        // A second pass would make the first one's output the backup: the original would go.
        ShowProblem(dir + "FILES.BBS was rewritten earlier in this run: passed over");
      } else {
        ShowAreaAtWork("Processing " + dir + "FILES.BBS");
        if (RunSettings.DryRun) {
          RehearseListing(area);
          worked_areas.insert(area.Id);
        } else {
          // The area handed to the group is the group's to close.
          (void)RewriteListing(area);
        }
        EndAreaAtWork();
      }
    } else {
      ShowProblem(problem);
    }
    DosCloseArea(area);
  }
  FinishSwapGroup();
  TextClose(control);
  TickClock();
}
