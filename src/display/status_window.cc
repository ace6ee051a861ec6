#include "display/status_window.h"

#include "display/clock.h"

bool WindowUp = false;
int WinLeft = 12;
int WinTop = 5;
bool ClockStarted = false;
std::int32_t ClockStart = 0;
std::string TimePicture = "00:00:00";

// Stand-ins until the status window is built: the clock runs, nothing is drawn.
void OpenStatusWindow() {
  WindowUp = true;
}
void ShowStatus(const std::string&) {}
void TickClock() {
  if (WindowUp) (void)ElapsedText();
}
std::string ElapsedText() {
  if (!ClockStarted) {
    ClockStarted = true;
    ClockStart = SecondsSinceMidnight();
    return FormatTime(TimePicture, 0);
  }
  std::int32_t elapsed = SecondsSinceMidnight() - ClockStart;
  if (elapsed < 0) elapsed += 86400;
  return FormatTime(TimePicture, elapsed);
}
void DrawClockBrackets(int, int, int) {}
int CentreColumn(int) {
  return 12;
}
int CentreRow(int) {
  return 5;
}
