/*
 * Keeps one failure code for the whole program, replaced by a later failure and cleared by
 * reading.
 */
#include "platform/io_result.h"

#include "platform/run_time.h"

bool IoChecking = true;

namespace {

int in_out_res = 0;

}  // namespace

int IoResult() {
  int code = in_out_res;
  in_out_res = 0;
  return code;
}

bool IoFailed() {
  return in_out_res != 0;
}

void IoCheck(int code, const void* caller) {
  // A success leaves an earlier failure pending.
  if (code == 0) return;
  if (IoChecking) RtRunError(code, RtImageOffset(caller));
  in_out_res = code;
}
