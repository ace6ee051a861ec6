#include "errors/termination.h"

#include "display/text_ops.h"
#include "errors/run_time_errors.h"
#include "platform/console.h"
#include "platform/run_time.h"

bool FatalInProgress = false;

namespace {
RtExitHook saved_exit_proc = nullptr;
}

// Stand-ins until the ends of a run are built: the reports without screen, log or alarm.
void InstallExitHandler() {
  saved_exit_proc = ExitProc;
  ExitProc = ExitHandler;
}
void AlarmBeep() {}
void RestoreScreen() {}

void NormalEnd(const std::string& message) {
  RestoreScreen();
  if (!message.empty()) TextWriteLine(StdOut, message);
  RtHalt(0);
}

void FatalError(const std::string& title, const std::string& message) {
  RestoreScreen();
  FatalInProgress = true;
  if (!title.empty()) TextWriteLine(StdErr, title);
  TextWriteLine(StdErr, message);
  RtHalt(2);
}

void SystemError(std::uint8_t code) {
  FatalError("System Error " + IntToText(code), "Unknown Error");
}

void ExitHandler() {
  if (FatalInProgress || ErrorAddr == 0) return;
  FatalInProgress = true;
  ExitProc = saved_exit_proc;
  std::string title = ErrorCategory(ExitCode) + " " + IntToText(ExitCode);
  std::string message = RunTimeErrorText(ExitCode) + " at " + PtrToHex(ErrorAddr);
  ErrorAddr = 0;
  FatalError(title, message);
}
