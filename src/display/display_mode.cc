#include "display/display_mode.h"

#include "display/video.h"
#include "options/program_options.h"

std::uint8_t FrameAttr = 0x06;
std::uint8_t HeaderAttr = 0x0E;
std::uint8_t WindowAttr = 0x02;
std::uint8_t NewLineAttr = 0x03;
std::uint8_t OldLineAttr = 0x07;
std::uint16_t SavedVideoMode = 3;
bool VideoModeChanged = false;

namespace {

constexpr int kInColorCard = 3;

std::uint8_t ModeNumber(std::uint16_t mode) {
  return static_cast<std::uint8_t>(mode & 0xFF);
}

bool IsMonochromeMode(std::uint8_t mode) {
  switch (mode) {
    case 0:  // 40-column black-and-white text
    case 2:  // 80-column black-and-white text
    case 5:  // black-and-white graphics
    case 6:
    case 7:   // monochrome text
    case 15:  // monochrome graphics
      return true;
    default:
      return false;
  }
}

// The 80-column text mode that stands in for a mode the status window cannot use; 0 keeps
// the mode.
std::uint8_t TextModeFor(std::uint8_t mode) {
  switch (mode) {
    case 0:
    case 5:
    case 6:
    case 15:
      return 2;  // black-and-white text
    case 1:
    case 4:
    case 14:
    case 16:
    case 17:  // two colours, but a colour adapter
    case 18:
    case 19:
      return 3;  // colour text
    default:
      return 0;
  }
}

}  // namespace

void MonochromeRule() {
  // An InColor card shows colour even in mode 7.
  if (IsMonochromeMode(ModeNumber(CurrentVideoMode)) && HerculesType != kInColorCard) {
    RunSettings.ColourScheme = 1;
  }
}

void ApplyColourScheme() {
  switch (RunSettings.ColourScheme) {
    case 1:
      FrameAttr = 0x07;
      HeaderAttr = 0x0F;
      WindowAttr = 0x07;
      break;
    case 2:
      FrameAttr = 0x1F;
      HeaderAttr = 0x1E;
      WindowAttr = 0x1A;
      break;
    default:  // dim background: the initial attributes
      break;
  }
}

void ChooseLineAttrs() {
  switch (RunSettings.ColourScheme) {
    case 1:
      NewLineAttr = 0x07;
      OldLineAttr = 0x0F;
      break;
    case 2:
      NewLineAttr = 0x1B;
      OldLineAttr = 0x1F;
      break;
    default:
      NewLineAttr = 0x03;
      OldLineAttr = 0x07;
      break;
  }
}

void SelectTextMode(bool restore) {
  if (restore) {
    // VideoModeChanged stays set: a second restore sets the saved mode again.
    if (VideoModeChanged) SetVideoMode(SavedVideoMode);
    return;
  }
  SavedVideoMode = CurrentVideoMode;
  std::uint8_t text_mode = TextModeFor(ModeNumber(CurrentVideoMode));
  if (text_mode == 0) return;
  // The high byte is kept, and with it the 8x8 font.
  SetVideoMode(static_cast<std::uint16_t>((CurrentVideoMode & 0xFF00) | text_mode));
  VideoModeChanged = true;
}

void HideCursor() {
  CursorHidden();
}
