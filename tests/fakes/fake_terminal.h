// A terminal for unit tests: never draws, records tones, bells and pauses.
#pragma once

#include <vector>

// Tones as asked (0 for silence), bells as -1; pauses in milliseconds.
extern std::vector<int> FakeTones;
extern std::vector<int> FakePauses;
extern int FakeTermColours;

void FakeTerminalReset();
