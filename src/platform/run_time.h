// Run-time support: the chain of termination hooks, run-time errors and their address, and
// the one halt through which every end of the run goes.
#pragma once

#include <cstdint>

using RtExitHook = void (*)();

// The newest termination hook. A hook that installs itself keeps the one before it; the
// halt takes each hook off before calling it, so none runs twice.
extern RtExitHook ExitProc;
// The code the run ends with.
extern int ExitCode;
// Image offset of the failing call of a pending run-time error; 0 when none is pending.
extern std::uint32_t ErrorAddr;

// Ends the run with code: clears ErrorAddr, runs the hook chain, exits. Does not return.
[[noreturn]] void RtHalt(int code);
// Ends the run with a run-time error at address (an image offset). Does not return.
[[noreturn]] void RtRunError(int code, std::uint32_t address);
// Offset of a code address from the start of the program image.
std::uint32_t RtImageOffset(const void* code_address);
// The code address of the call that made the current procedure run, its error address once
// passed through RtImageOffset (only when an error is reported: most calls never need it); use
// only inside a procedure that is never inlined.
#define RT_CALLER() __builtin_return_address(0)

// The exit code of a run ended by a break.
inline constexpr int ExitBreak = 255;

// Ctrl-C, SIGTERM and SIGHUP are a break: restore (async-signal-safe) hands the terminal back
// at once, and the run ends with ExitBreak at its next check (RtCheckBreak), through the hooks,
// with no report and no log line. A second break ends it at once. A signal ignored at start
// (nohup, a background job) stays ignored. SIGPIPE and SIGXFSZ are ignored, so that such
// writes fail with a code instead.
void RtInstallSignalHandlers(void (*restore)());
// From here on a write to a closed pipe ends the run at once by SIGPIPE, with nothing written
// and no hook run, as filters end when their reader goes.
void RtClosedPipeEndsRun();
// Whether a break came.
[[nodiscard]] bool RtBreakPending();
// Ends the run with ExitBreak when a break came; the program checks after every file step.
inline void RtCheckBreak() {
  if (RtBreakPending()) RtHalt(ExitBreak);
}
