/*
 * Stands in for the terminal in unit tests: nothing is drawn, requests are recorded or ignored,
 * and queries answer from globals that a test sets. That state is shared by the whole process, so
 * without FakeTerminalReset one test's settings and records reach the next. TermRefresh can also
 * turn the fake headless, which TermGaveUp then reports.
 */
#include "fakes/fake_terminal.h"

#include "display/terminal.h"

std::vector<int> FakeTones;
std::vector<int> FakePauses;
int FakeTermColours = 256;
bool FakeTermHeadless = true;
int FakeTermCols = 80;
int FakeTermRows = 25;
int FakeTermSmallestCols = 0;
int FakeTermSmallestRows = 0;
bool FakeTermShrinks = false;
FakeBox FakeTermView;
namespace {
// Set when TermRefresh gives the terminal up, and kept until TermGaveUp reads it or a reset.
bool gave_up = false;
}
std::vector<std::string> FakeTermLog;
std::vector<std::vector<ScreenCell>> FakeFrames;

void FakeTerminalReset() {
  FakeTones.clear();
  FakePauses.clear();
  FakeTermColours = 256;
  FakeTermHeadless = true;
  FakeTermCols = 80;
  FakeTermRows = 25;
  FakeTermSmallestCols = 0;
  FakeTermSmallestRows = 0;
  FakeTermShrinks = false;
  gave_up = false;
  FakeTermView = FakeBox{};
  FakeTermLog.clear();
  FakeFrames.clear();
}

void TermInit(bool) {}
bool TermHeadless() {
  return FakeTermHeadless;
}
void TermGoHeadless() {
  FakeTermHeadless = true;
  FakeTermLog.push_back("headless");
}
int TermCols() {
  return FakeTermCols;
}
int TermRows() {
  return FakeTermRows;
}
int TermColours() {
  return FakeTermColours;
}
void TermRefresh(const TermPicture& picture, bool force) {
  // Gives up once for each setting of FakeTermShrinks; while headless the request stays pending.
  // This refresh is neither logged as one nor copied to FakeFrames.
  if (FakeTermShrinks && !FakeTermHeadless) {
    FakeTermShrinks = false;
    FakeTermHeadless = true;
    gave_up = true;
    FakeTermLog.push_back("given up");
    return;
  }
  FakeTermLog.push_back(force ? "refresh forced" : "refresh");
  if (force) {
    FakeFrames.emplace_back(picture.Cells,
                            picture.Cells + static_cast<std::size_t>(picture.Cols) * picture.Rows);
  }
}
void TermSmallest(int cols, int rows) {
  FakeTermSmallestCols = cols;
  FakeTermSmallestRows = rows;
}
bool TermGaveUp() {
  // Reading clears the mark, so one loss is reported once.
  bool was = gave_up;
  gave_up = false;
  return was;
}
void TermKeepInView(int left, int top, int right, int bottom) {
  FakeTermView = {left, top, right, bottom};
}
void TermAlternateScreenOn(const TermPicture&) {
  FakeTermLog.push_back("alternate on");
}
void TermAlternateScreenOff() {
  FakeTermLog.push_back("alternate off");
}
void TermCursor(bool) {}
void TermTone(int hertz) {
  FakeTones.push_back(hertz);
}
void TermBell() {
  FakeTones.push_back(-1);
}
void TermPause(int milliseconds) {
  FakePauses.push_back(milliseconds);
}
void TermRestore() {}
void TermRestoreFromSignal() {}
void TermGiveUpFromSignal() {}
