#include "display/video.h"

std::uint16_t CurrentVideoMode = 3;
int HerculesType = 0;
bool BlinkOn = true;
bool CursorVisible = true;
int CursorStartLine = 6;
int CursorEndLine = 7;

void SetVideoMode(std::uint16_t mode) {
  CurrentVideoMode = mode;
}
void BlinkSwitch(bool on) {
  BlinkOn = on;
}
void CursorNormal() {
  CursorVisible = true;
}
void CursorHidden() {
  CursorVisible = false;
}
