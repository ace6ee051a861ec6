#include "platform/run_time.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"

RtExitHook ExitProc = nullptr;
int ExitCode = 0;
std::uint32_t ErrorAddr = 0;

namespace {

// The run-time support's own report of an error that no hook reported, on handle 1.
void ReportUnhandledError() {
  char line[48];
  int length = std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n",
                             ExitCode & 0xFFFF, static_cast<unsigned>(ErrorAddr >> 16),
                             static_cast<unsigned>(ErrorAddr & 0xFFFF));
  if (length > 0) (void)DosWrite(1, line, static_cast<std::size_t>(length));
}

// Runs the hook chain. A hook that ends the run again re-enters here and goes on down the
// same chain, since each hook is taken off before it is called.
[[noreturn]] void Terminate() {
  while (ExitProc != nullptr) {
    RtExitHook hook = ExitProc;
    ExitProc = nullptr;
    hook();
  }
  if (ErrorAddr != 0) ReportUnhandledError();
  DosExit(ExitCode);
}

}  // namespace

void RtHalt(int code) {
  ExitCode = code;
  ErrorAddr = 0;
  Terminate();
}

void RtRunError(int code, std::uint32_t address) {
  ExitCode = code;
  ErrorAddr = address != 0 ? address : 1;
  Terminate();
}
