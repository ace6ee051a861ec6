#include "display/status_window.h"

#include "display/clock.h"
#include "display/display_mode.h"
#include "display/problem_store.h"
#include "display/screen.h"
#include "display/screen_picture.h"
#include "display/small_terminal.h"
#include "display/terminal.h"
#include "display/window.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/run_time.h"
#include "text/text_ops.h"

bool WindowUp = false;
int WinLeft = 12;
int WinTop = 5;
bool ClockStarted = false;
std::int32_t ClockStart = 0;
std::string TimePicture = "00:00:00";

namespace {

constexpr int kWidth = 58;
constexpr int kHeight = 15;
constexpr int kCentredHeight = 16;
constexpr int kMessageWidth = 55;
constexpr int kClockOffset = 25;
constexpr int kClockWidth = 8;
// The time of day is looked at no more often than this; the clock shows whole seconds.
constexpr std::int64_t kClockCheckMs = 50;

std::int64_t last_clock_check = 0;
std::string shown_clock;

void Refresh() {
  TermRefresh(ScreenPicture(), false);
  TakeTerminalGivenUp();
}

void PutClock(const std::string& text) {
  shown_clock = text.substr(0, kClockWidth);
  PutText(shown_clock, WinTop + 14, WinLeft + kClockOffset, WindowAttr);
}

}  // namespace

int OpenStatusWindow() {
  ScrollByBios = false;
  BreakCheck = false;
  ExplodeOn = !RunSettings.PopUpMode;
  ExplodeStepMs = 10;
  WindowTones = !RunSettings.QuietMode;
  ShadowOn = false;
  MonoColourMap = false;
  SetFrame(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
  WinLeft = CentreColumn(kWidth);
  WinTop = CentreRow(kCentredHeight);
  // Half a window tells nothing: a terminal that cannot show the whole of it shows none.
  if (!TermHeadless() && (TermCols() < kWidth || TermRows() < kHeight)) {
    TermGoHeadless();
    ConWriteLine(StdErr, SmallTerminalNote);
  }
  TermSmallest(kWidth, kHeight);
  // Wherever the screen puts it (66 rows on a 25-row terminal), the terminal shows it whole.
  TermKeepInView(WinLeft, WinTop, WinLeft + kWidth - 1, WinTop + kCentredHeight - 1);
  Window* window = nullptr;
  if (!WinCreate(window, WinLeft, WinTop, WinLeft + kWidth - 1, WinTop + kHeight - 1, true, true,
                 false, WindowAttr, FrameAttr, HeaderAttr, "Quandel 1.10")) {
    return 1;
  }
  if (!WinShow(window)) {
    WinFree(window);
    return 2;
  }
  PutClock(FormatTime(TimePicture, 0));
  DrawClockBrackets(WinTop + 14, WinLeft + kClockOffset, kClockWidth);
  WindowUp = true;
  TicksBeforeLook = 0;  // the next tick starts the clock
  Refresh();
  return 0;
}

void ShowStatus(const std::string& message) {
  if (!WindowUp) return;
  WinScroll(true, 1);
  PutText(RepeatChar(' ', kMessageWidth), WinTop + 1, WinLeft + 2, OldLineAttr);
  PutAttrs(RepeatChar(static_cast<char>(OldLineAttr), kMessageWidth), WinTop + 11, WinLeft + 2);
  PutText(message.substr(0, kMessageWidth), WinTop + 12, WinLeft + 2, NewLineAttr);
  Refresh();
}

// Runs after every line read and written: between looks at the time of day it costs one read
// of a coarse clock. The terminal is offered the screen at each look, so that status lines
// shown in between reach it too.
int TicksBeforeLook = 0;

void TickClockLook() {
  // Even the coarse clock costs more than a line's other work; it is read every few ticks.
  TicksBeforeLook = TicksPerClockLook;
  // A break is noticed here, after a file step, as DOS noticed one at its next call.
  RtCheckBreak();
  if (!WindowUp) return;
  std::int64_t now = DosTicks();
  if (ClockStarted && now - last_clock_check < kClockCheckMs) return;
  last_clock_check = now;
  std::string text = ElapsedText();
  if (text != shown_clock) PutClock(text);
  Refresh();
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

void DrawClockBrackets(int row, int col, int width) {
  PutText(std::string(1, TitleBrackets[0]), row, col - 1, FrameAttr);
  PutText(std::string(1, TitleBrackets[1]), row, col + width, FrameAttr);
}

int CentreColumn(int width) {
  int col = (ScreenCols - width) / 2 + 1;
  return col < 1 ? 1 : col;
}

int CentreRow(int height) {
  int row = (ScreenRows - height) / 2 + 1;
  return row < 1 ? 1 : row;
}
