// Status lines that report a problem, handed to standard error as well so that a run from
// cron, which sees no window, still tells the sysop; and the area at work, which a fatal
// report names. What waits for standard error is kept beneath, in the problem store.
#pragma once

#include <string>

// Callers of these end the area at work and write the gathered lines through the store.
#include "display/problem_store.h"

// Shows message as a status line and writes it on StdErr (checked; on a terminal its controls
// shown): at once when no terminal shows the window, otherwise once the window has come off
// (WriteGatheredProblems).
void ShowProblem(const std::string& message);
// Shows message as a status line and keeps it as the area at work until EndAreaAtWork.
void ShowAreaAtWork(const std::string& message);
