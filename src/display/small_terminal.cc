/*
 * Flushes held problem lines and a note once, since TermGaveUp clears its flag.
 */
#include "display/small_terminal.h"

#include "display/problem_store.h"
#include "display/terminal.h"
#include "platform/console.h"

void TakeTerminalGivenUp() {
  if (!TermGaveUp()) return;
  WriteGatheredProblems();
  ConWriteLine(StdErr, SmallTerminalNote);
}
