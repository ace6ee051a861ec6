// I/O checking, the one failure path of files, the console and the area's steps: under checking
// (the default) a failed step becomes a run-time error at its caller's address; with checking
// off it only records the I/O result, which IoResult hands out once.
#pragma once

extern bool IoChecking;
inline constexpr int IoNotOpen = 103;  // a step on a file that is closed, or never opened

// The I/O result of the last operation run with checking off; cleared by reading it.
[[nodiscard]] int IoResult();
// Whether an operation with checking off failed since the I/O result was last read.
[[nodiscard]] bool IoFailed();
// A step's DOS code, caller being the address of the call that ran it: nothing for 0; else the
// run-time error under checking, or the I/O result to keep.
void IoCheck(int code, const void* caller);

// Runs step with checking off and returns its I/O result.
template <typename Step>
[[nodiscard]] int IoSoft(Step step) {
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  step();
  IoChecking = checking;
  return IoResult();
}
