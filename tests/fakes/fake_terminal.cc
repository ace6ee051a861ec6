#include "fakes/fake_terminal.h"

#include "display/terminal.h"

std::vector<int> FakeTones;
std::vector<int> FakePauses;
int FakeTermColours = 256;
bool FakeTermHeadless = true;
std::vector<std::string> FakeTermLog;
std::vector<std::vector<ScreenCell>> FakeFrames;

void FakeTerminalReset() {
  FakeTones.clear();
  FakePauses.clear();
  FakeTermColours = 256;
  FakeTermHeadless = true;
  FakeTermLog.clear();
  FakeFrames.clear();
}

void TermInit() {}
bool TermHeadless() {
  return FakeTermHeadless;
}
int TermCols() {
  return 80;
}
int TermRows() {
  return 25;
}
int TermColours() {
  return FakeTermColours;
}
void TermRefresh(bool force) {
  FakeTermLog.push_back(force ? "refresh forced" : "refresh");
  if (force) FakeFrames.push_back(ScreenCells);
}
void TermAlternateScreen(bool on) {
  FakeTermLog.push_back(on ? "alternate on" : "alternate off");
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
