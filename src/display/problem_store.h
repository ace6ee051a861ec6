// The problem lines kept for standard error until the window has come off, and the area at
// work, which a fatal report names. Stands beneath the display, which shows the same lines.
#pragma once

#include <string>

// Forgets what was gathered and the area at work; start-up and test fixtures call it.
void InitProblemLines();
// Keeps a problem line for WriteGatheredProblems.
void GatherProblem(const std::string& message);
// Keeps message as the line of the area at work until EndAreaAtWork.
void SetAreaAtWork(const std::string& message);
// The step of the area at work, as what a failure means: "the old backup cannot be deleted".
// A fatal end during it names the file that failed and what the host said, then this.
void SetStepAtWork(const std::string& consequence);
void EndAreaAtWork();
// Writes the gathered problem lines on StdErr (checked; on a terminal their controls shown), then
// forgets them.
void WriteGatheredProblems();
// For a fatal report, once the screen is back: the gathered problem lines, then the line of
// the area at work and the one of its failing step, if any.
void WriteProblemsBeforeReport();
