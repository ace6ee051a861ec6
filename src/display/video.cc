#include "display/video.h"

#include "display/screen.h"

std::uint16_t CurrentVideoMode = 3;
int HerculesType = 0;
bool BlinkOn = true;
bool CursorVisible = true;
int CursorStartLine = 6;
int CursorEndLine = 7;

namespace {

constexpr std::uint16_t kFont8x8 = 0x0100;
constexpr std::uint16_t kMonochromeText = 7;

void SetCursorLines(int start, int end) {
  CursorStartLine = start;
  CursorEndLine = end;
}

}  // namespace

void SetVideoMode(std::uint16_t mode) {
  CurrentVideoMode = mode;
  // As a BIOS mode set does, the switch blanks the screen.
  ScreenClear();
}

void BlinkSwitch(bool on) {
  BlinkOn = on;
}

void CursorNormal() {
  // The underline sits in the last lines of the character cell, which is 8 lines high with
  // the 8x8 font and 14 in monochrome text.
  if ((CurrentVideoMode & 0xFF00) == kFont8x8) {
    SetCursorLines(5, 7);
  } else if ((CurrentVideoMode & 0xFF) == kMonochromeText) {
    SetCursorLines(11, 12);
  } else {
    SetCursorLines(6, 7);
  }
  CursorVisible = true;
}

void CursorHidden() {
  // A start line past the cell's last line shows no cursor.
  SetCursorLines(0x20, 0);
  CursorVisible = false;
}
