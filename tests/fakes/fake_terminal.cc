#include "fakes/fake_terminal.h"

#include "display/terminal.h"

std::vector<int> FakeTones;
std::vector<int> FakePauses;
int FakeTermColours = 256;

void FakeTerminalReset() {
  FakeTones.clear();
  FakePauses.clear();
  FakeTermColours = 256;
}

void TermInit() {}
bool TermHeadless() {
  return true;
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
void TermRefresh(bool) {}
void TermAlternateScreen(bool) {}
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
