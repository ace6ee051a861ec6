#include "display/problem_lines.h"

#include "display/status_window.h"
#include "display/terminal.h"
#include "errors/problem_store.h"
#include "platform/console.h"

int ProblemsShown = 0;

void ShowProblem(const std::string& message) {
  ++ProblemsShown;
  ShowStatus(message);
  // On the terminal's alternate screen a line would be lost when the window comes off; the
  // shell's scroll-back keeps it only when written after that.
  if (WindowUp && !TermHeadless()) {
    GatherProblem(message);
  } else {
    TextWriteLine(StdErr, message);
  }
}

void ShowAreaAtWork(const std::string& message) {
  ShowStatus(message);
  SetAreaAtWork(message);
}
