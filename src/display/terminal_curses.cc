#include "display/terminal.h"

// Stand-in: headless until the terminal mirror is built.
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
  return 8;
}
void TermRefresh(bool) {}
void TermAlternateScreen(bool) {}
void TermCursor(bool) {}
void TermTone(int) {}
void TermBell() {}
void TermPause(int) {}
void TermRestore() {}
void TermRestoreFromSignal() {}
