// A terminal too small for the status window: at the start, or one that shrank during the run.
// Beneath the status window and the ends of a run, which both tell of it.
#pragma once

// What standard error says of it.
inline constexpr char SmallTerminalNote[] = "Terminal smaller than 58x15: no status window";

// Where a refresh gave up a terminal that shrank below the window (TermGaveUp): the problem
// lines gathered for after the window are written now, as the later ones will be, then the
// note that a start on a small terminal gives.
void TakeTerminalGivenUp();
