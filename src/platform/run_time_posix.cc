#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/run_time.h"

// Set by the linker at the first byte of the program image.
extern "C" char __executable_start;

std::uint32_t RtImageOffset(const void* code_address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code_address) -
                                    reinterpret_cast<std::uintptr_t>(&__executable_start));
}

namespace {

void (*break_restore)() = nullptr;
volatile std::sig_atomic_t break_pending = 0;

void OnBreak(int) {
  if (break_pending == 0 && break_restore != nullptr) break_restore();
  if (break_pending != 0) _exit(ExitBreak);
  break_pending = 1;
}

}  // namespace

bool RtBreakPending() {
  return break_pending != 0;
}

void RtInstallSignalHandlers(void (*restore)()) {
  break_restore = restore;
  struct sigaction action = {};
  action.sa_handler = OnBreak;
  // One break at a time: a second signal must not interrupt the terminal's restore. The
  // calls it interrupts go on: the run ends at its next check.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored at start stays ignored, so that nohup and background jobs keep working.
    struct sigaction before = {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void RtClosedPipeEndsRun() {
  std::signal(SIGPIPE, SIG_DFL);
}
