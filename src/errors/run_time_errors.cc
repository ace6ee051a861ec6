#include "errors/run_time_errors.h"

#include "display/text_ops.h"

// Stand-ins until the run-time error report is built.
std::string ErrorCategory(int) {
  return "RunTime Error";
}
std::string RunTimeErrorText(int) {
  return "Unknown error";
}
