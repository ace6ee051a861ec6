#include "main/run_sequence.h"

#include <string>

#include "display/clock.h"
#include "display/display_mode.h"
#include "display/problem_lines.h"
#include "display/problem_store.h"
#include "display/screen.h"
#include "display/small_terminal.h"
#include "display/status_window.h"
#include "display/terminal.h"
#include "display/video.h"
#include "display/window.h"
#include "errors/termination.h"
#include "listing/control_walk.h"
#include "listing/rehearsal.h"
#include "listing/rewrite.h"
#include "listing/space_counter.h"
#include "listing/swap_group.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/run_time.h"
#include "text/text_ops.h"

void StartUp() {
  TimePicture = CountryTimePicture().substr(0, 8);
  (void)BindStdHandle(StdOut, 1);
  (void)BindStdHandle(StdErr, 2);
  MonochromeRule();
  InitProblemLines();
  InitSwapGroup();
}

namespace {

// "N download entries", or "1 download entry".
std::string EntriesText() {
  // Only exactly 1 is singular, so 0 reads "0 download entries".
  return IntToText(EntriesSpaced) + " download " + (EntriesSpaced == 1 ? "entry" : "entries");
}

// The control file's problems, or the walk over its areas; false when the control file cannot
// be read.
bool PassOverControlFile() {
  ShowStatus("Reading AREALIST.CTL");
  TickClock();
  switch (ProbeControlFile()) {
    case ControlMissing:
      ShowProblem("AREALIST.CTL not found");
      break;
    case ControlUnreadable:
      ShowProblem("Error reading AREALIST.CTL");
      break;
    case ControlOk:
      ShowStatus("Processing AREALIST.CTL");
      TickClock();
      WalkControlFile();
      RtCheckBreak();
      return true;
  }
  RtCheckBreak();
  return false;
}

}  // namespace

void ProcessAll() {
  ChooseLineAttrs();
  (void)PassOverControlFile();
  WinFree(WinRemoveTop());
  WindowUp = false;
  TakeTerminalGivenUp();
  WriteGatheredProblems();
  ConWriteLine(StdOut, EntriesText() + " \"spaced\"");
  NormalEnd("Elapsed time " + ElapsedText(), AreasLeftAsTheyWere > 0 ? ExitAreasLeft : 0);
}

void RehearseAll() {
  // No window: the terminal stays the shell's, for the lines this prints.
  TermGoHeadless();
  // Its reader gone (`| head`, `less` quit), the rehearsal ends as a filter does, silently.
  RtClosedPipeEndsRun();
  // The diff goes to a file or a pipe in whole buffers; each section is written out at its end.
  if (!StdOut.Terminal) StdOut.FlushEachLine = false;
  bool walked = PassOverControlFile();
  ConFlush(StdOut);
  // Standard output carries the diff alone.
  ConWriteLine(StdErr, EntriesText() + " would be spaced");
  // Trouble is what a run would end with 23 for, or a control file that cannot be read.
  int code = !walked || AreasLeftAsTheyWere > 0 ? ExitRehearsalTrouble
             : ListingsChanged > 0              ? ExitSomeChange
                                                : ExitNothingChanges;
  NormalEnd("", code);
}

void RunProgram() {
  InstallExitHandler();
  StartUp();
  ParseProgramOptions();
  // A rehearsal makes no file, the lock file included.
  if (RunSettings.DryRun) RehearseAll();
  LockControlFile();
  SelectTextMode(false);
  ApplyColourScheme();
  if (RunSettings.GeniusMode) ScreenSetRows(66);
  HideCursor();
  BlinkSwitch(false);
  if (int code = OpenStatusWindow(); code != 0) SystemError(static_cast<std::uint8_t>(code));
  ProcessAll();
}
