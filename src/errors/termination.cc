#include "errors/termination.h"

#include "display/display_mode.h"
#include "display/problem_store.h"
#include "display/small_terminal.h"
#include "display/sound.h"
#include "display/video.h"
#include "display/window.h"
#include "errors/error_log.h"
#include "errors/run_time_errors.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/io_result.h"
#include "platform/run_time.h"
#include "text/text_ops.h"

bool FatalInProgress = false;

namespace {

RtExitHook saved_exit_proc = nullptr;

constexpr int kAlarmToneMs = 200;
constexpr int kAlarmTones[] = {1200, 600, 1200, 600};

}  // namespace

void InstallExitHandler() {
  saved_exit_proc = ExitProc;
  ExitProc = ExitHandler;
}

void AlarmBeep() {
  if (RunSettings.QuietMode) return;
  // A terminal without a speaker rings its bell instead; with one, it does nothing here.
  AlarmSignal();
  for (int hertz : kAlarmTones) {
    ToneOn(hertz);
    DelayMs(kAlarmToneMs);
  }
  ToneOff();
}

void RestoreScreen() {
  // Windows come off in the reverse order of their appearance, each restoring what it
  // covered.
  while (TopmostWindow() != nullptr) WinFree(WinRemoveTop());
  TakeTerminalGivenUp();
  CursorNormal();
  BlinkSwitch(true);
  SelectTextMode(true);
}

void NormalEnd(const std::string& message, int code) {
  RestoreScreen();
  IoChecking = true;
  if (!message.empty()) ConWriteLine(StdOut, message);
  RtHalt(code);
}

void FatalError(const std::string& title, const std::string& message) {
  RestoreScreen();
  // From here on a failure is not reported again: the run ends with its own code.
  FatalInProgress = true;
  IoChecking = true;
  WriteProblemsBeforeReport();
  // A rehearsal writes nothing but its console lines.
  bool log = !RunSettings.DryRun;
  bool logged = true;
  if (!title.empty()) {
    ConWriteLine(StdErr, title);
    if (log) logged = LogError(title);
  }
  ConWriteLine(StdErr, message);
  if (log && logged) logged = LogError(message);
  if (log && !logged) ConWriteLine(StdErr, LogNotOwnLine);
  AlarmBeep();
  RtHalt(2);
}

void SystemError(std::uint8_t code) {
  std::string message = code == 1   ? "Unable to open window"
                        : code == 2 ? "Unable to display window"
                                    : "Unknown Error";
  std::string title = "System Error";
  if (code != 0) title += ' ' + IntToText(code);
  FatalError(title, message);
}

void ExitHandler() {
  // The hooks before this one run after it at every end, so the toolkit's own steps are
  // never skipped.
  ExitProc = saved_exit_proc;
  if (!FatalInProgress && ErrorAddr != 0) {
    FatalInProgress = true;
    std::int16_t code = static_cast<std::int16_t>(ExitCode);
    std::string title = ErrorCategory(code) + " " + IntToText(code);
    std::string message = RunTimeErrorText(code) + " at " + PtrToHex(ErrorAddr);
    // Reported here, so the run-time support adds no line of its own.
    ErrorAddr = 0;
    FatalError(title, message);
  }
  IoChecking = true;
  // A break handed the terminal back already: what the window kept for later is written now.
  if (RtBreakPending() && !FatalInProgress) WriteGatheredProblems();
  ConClose(StdErr);
  ConClose(StdOut);
}
