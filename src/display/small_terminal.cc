/*
 * Reports a given-up terminal once, since asking TermGaveUp also clears its flag.
 */
#include "display/small_terminal.h"

#include "display/terminal.h"
#include "errors/problem_store.h"
#include "platform/console.h"

void TakeTerminalGivenUp() {
  if (!TermGaveUp()) return;
  WriteGatheredProblems();
  TextWriteLine(StdErr, SmallTerminalNote);
}
