#include "display/problem_lines.h"

#include "display/problem_store.h"
#include "display/status_window.h"
#include "display/terminal.h"
#include "platform/console.h"

void ShowProblem(const std::string& message) {
  ShowStatus(message);
  // On the terminal's alternate screen a line would be lost when the window comes off; the
  // shell's scroll-back keeps it only when written after that.
  if (WindowUp && !TermHeadless()) {
    GatherProblem(message);
  } else {
    ConWriteLine(StdErr, message);
  }
}

void ShowAreaAtWork(const std::string& message) {
  ShowStatus(message);
  SetAreaAtWork(message);
}
