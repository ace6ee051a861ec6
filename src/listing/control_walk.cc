#include "listing/control_walk.h"

#include <algorithm>

#include "display/problem_lines.h"
#include "display/status_window.h"
#include "errors/problem_store.h"
#include "listing/rehearsal.h"
#include "listing/rewrite.h"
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

// Opens name, tests for its end, reads its first line and closes it again. The line is read as
// a view: of a long one only the first piece, its head, so that no line is ever gathered.
ControlProbe ProbeFile(const std::string& name) {
  static TextFile file;  // kept with its buffer from probe to probe
  TextAssign(file, name);
  file.ReadLimit = kProbeRead;
  int code = TextResetSoft(file);
  TickClock();
  if (code != 0) return ControlMissing;
  ControlProbe result = ControlUnreadable;
  if (!TextEof(file)) {
    TickClock();
    std::string_view line;
    code = TextReadLineSoft(file, line);
    TickClock();
    result = code == 0 ? ControlOk : ControlUnreadable;
  }
  TextClose(file);
  TickClock();
  return result;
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
  // Not the control file itself: anyone who may read it could hold a lock on it.
  if (DosLockRun(kLockName) != DosLockViolation) return;
  TextWriteLine(StdErr, "AREALIST.CTL is in use by another run: nothing done");
  RtHalt(ExitControlBusy);
}

ControlProbe ProbeControlFile() {
  return ProbeFile(kControlName);
}

bool ListingReadable(const std::string& dir) {
  return ProbeFile(dir + "FILES.BBS") == ControlOk;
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
  std::string line;
  while (!TextEof(control)) {
    code = TextReadLineSoft(control, line);
    TickClock();
    if (code != 0) continue;
    RtCheckBreak();
    std::string dir = AreaDirOf(line);
    // Opened once: every step of the area works inside this directory, whatever is renamed
    // or swapped meanwhile.
    code = DosOpenArea(dir);
    TickClock();
    if (code == DosInvalidDrive) ReportUnmappedDrive(dir);
    bool found = code == 0 && ListingReadable(dir);
    // The backup's name is looked at too: entries that differ only in case in a directory
    // others can write, none of them the one to take, leave the area for the sysop to clear.
    if (found) (void)DosEntryOf(dir + "FILES.BAK");
    std::string ambiguous = DosTakeAmbiguity();
    if (!ambiguous.empty()) {
      ShowProblem(ambiguous + ": the area is left as it is");
    } else if (found) {
      ShowAreaAtWork("Processing " + dir + "FILES.BBS");
      if (RunSettings.DryRun) {
        RehearseListing(dir);
      } else {
        RewriteListing(dir);
      }
      EndAreaAtWork();
    } else {
      ShowProblem(dir + "FILES.BBS not found");
    }
    DosCloseArea();
  }
  TextClose(control);
  TickClock();
}
