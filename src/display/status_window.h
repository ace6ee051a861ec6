// The status window: a framed window "Quandel 1.10" in the middle of the screen with a
// scrolling list of status lines and an elapsed-time clock in its bottom border.
#pragma once

#include <cstdint>
#include <string>

extern bool WindowUp;
extern int WinLeft;
extern int WinTop;
extern bool ClockStarted;
extern std::int32_t ClockStart;
extern std::string TimePicture;  // at most 8 characters

// Creates and shows the window with the clock at zero: 0, or the system error that the run
// must end with when the window cannot be created (1) or shown (2).
[[nodiscard]] int OpenStatusWindow();
// Adds a status line (its first 55 characters) as the newest; nothing without the window.
void ShowStatus(const std::string& message);
// TickClock looks at the coarse clock once in this many calls, the time of day at most every
// 50 ms, and so costs next to nothing in between.
inline constexpr int TicksPerClockLook = 64;

// Calls of TickClock left before it next looks at the clock.
extern int TicksBeforeLook;
// Looks at the clock and redraws it when it shows another second; without the window, only
// counts the calls again.
void TickClockLook();
// Redraws the clock; nothing, and the clock does not start, without the window. Called after
// every line read and written: the calls between two looks take no call.
inline void TickClock() {
  if (--TicksBeforeLook > 0) return;
  TickClockLook();
}
// The time since the clock started, by TimePicture; the first call starts the clock.
std::string ElapsedText();
void DrawClockBrackets(int row, int col, int width);
int CentreColumn(int width);
int CentreRow(int height);
