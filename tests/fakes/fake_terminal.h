// A terminal for unit tests: never draws, records tones, bells and pauses.
#pragma once

#include <string>
#include <vector>

#include "display/screen.h"

// Tones as asked (0 for silence), bells as -1; pauses in milliseconds.
extern std::vector<int> FakeTones;
extern std::vector<int> FakePauses;
extern int FakeTermColours;
// Headless unless a test says a terminal shows the screen.
extern bool FakeTermHeadless;
// Screen changes asked for, in order: "refresh", "refresh forced", "alternate on", "alternate
// off".
extern std::vector<std::string> FakeTermLog;
// The virtual screen as each forced refresh found it.
extern std::vector<std::vector<ScreenCell>> FakeFrames;

void FakeTerminalReset();
