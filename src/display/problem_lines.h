// Status lines that report a problem, handed to standard error as well so that a run from
// cron, which sees no window, still tells the sysop; and the area at work, which a fatal
// report names.
#pragma once

#include <string>

// Forgets what was gathered and the area at work; start-up and test fixtures call it.
void InitProblemLines();
// Shows message as a status line and writes it on StdErr (checked; ConsoleWriteLine): at once
// when no terminal shows the window, otherwise once the window has come off
// (WriteGatheredProblems).
void ShowProblem(const std::string& message);
// Shows message as a status line and keeps it as the area at work until EndAreaAtWork.
void ShowAreaAtWork(const std::string& message);
// The step of the area at work, as what a failure means: "the old backup cannot be deleted".
// A fatal end during it names the file that failed and what the host said, then this.
void SetStepAtWork(const std::string& consequence);
void EndAreaAtWork();
// Writes the problem lines gathered while the window was on a terminal, then forgets them.
void WriteGatheredProblems();
// For a fatal report, once the screen is back: the gathered problem lines, then the line of
// the area at work and the one of its failing step, if any.
void WriteProblemsBeforeReport();
