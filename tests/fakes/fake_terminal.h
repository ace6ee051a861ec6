// A terminal for unit tests: never draws, records tones, bells and pauses.
#pragma once

#include <string>
#include <vector>

#include "display/screen.h"

// Tones as asked (0 for silence), bells as -1; pauses in milliseconds.
extern std::vector<int> FakeTones;
extern std::vector<int> FakePauses;
extern int FakeTermColours;
// Headless unless a test says a terminal shows the screen; 80 by 25.
extern bool FakeTermHeadless;
extern int FakeTermCols;
extern int FakeTermRows;
// The smallest terminal asked for; a test that sets FakeTermShrinks has the next refresh
// give the terminal up as a real one that shrank below it would ("given up" in the log).
extern int FakeTermSmallestCols;
extern int FakeTermSmallestRows;
extern bool FakeTermShrinks;
// The box last asked to be kept in view.
struct FakeBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
extern FakeBox FakeTermView;
// Screen changes asked for, in order: "refresh", "refresh forced", "alternate on", "alternate
// off", "headless", "given up".
extern std::vector<std::string> FakeTermLog;
// The virtual screen as each forced refresh found it.
extern std::vector<std::vector<ScreenCell>> FakeFrames;

void FakeTerminalReset();
