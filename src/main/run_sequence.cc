#include "main/run_sequence.h"

#include "display/clock.h"
#include "display/display_mode.h"
#include "display/problem_lines.h"
#include "display/screen.h"
#include "display/status_window.h"
#include "display/video.h"
#include "display/window.h"
#include "errors/termination.h"
#include "listing/control_walk.h"
#include "listing/space_counter.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "text/text_ops.h"

void StartUp() {
  TimePicture = CountryTimePicture().substr(0, 8);
  (void)BindStdHandle(StdOut, 1);
  (void)BindStdHandle(StdErr, 2);
  MonochromeRule();
  InitProblemLines();
}

void ProcessAll() {
  ChooseLineAttrs();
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
      break;
  }
  WinFree(WinRemoveTop());
  WindowUp = false;
  TakeTerminalGivenUp();
  WriteGatheredProblems();
  TextWriteLine(StdOut, IntToText(EntriesSpaced) + " download " +
                            (EntriesSpaced == 1 ? "entry" : "entries") + " \"spaced\"");
  NormalEnd("Elapsed time " + ElapsedText());
}

void RunProgram() {
  InstallExitHandler();
  StartUp();
  ParseProgramOptions();
  LockControlFile();
  SelectTextMode(false);
  ApplyColourScheme();
  if (RunSettings.GeniusMode) ScreenSetRows(66);
  HideCursor();
  BlinkSwitch(false);
  OpenStatusWindow();
  ProcessAll();
}
