#include "display/display_mode.h"

std::uint8_t FrameAttr = 0x06;
std::uint8_t HeaderAttr = 0x0E;
std::uint8_t WindowAttr = 0x02;
std::uint8_t NewLineAttr = 0x03;
std::uint8_t OldLineAttr = 0x07;
std::uint16_t SavedVideoMode = 3;
bool VideoModeChanged = false;

// Stand-ins until the display modes are built.
void MonochromeRule() {}
void ApplyColourScheme() {}
void ChooseLineAttrs() {}
void SelectTextMode(bool) {}
void HideCursor() {}
