// Colour schemes, the status window's attributes, the text mode for the run and the cursor.
#pragma once

#include <cstdint>

extern std::uint8_t FrameAttr;
extern std::uint8_t HeaderAttr;
extern std::uint8_t WindowAttr;
extern std::uint8_t NewLineAttr;
extern std::uint8_t OldLineAttr;
extern std::uint16_t SavedVideoMode;
extern bool VideoModeChanged;

// ColourScheme 1 on a monochrome display (a monochrome mode, not an InColor card).
void MonochromeRule();
// FrameAttr, HeaderAttr and WindowAttr from ColourScheme.
void ApplyColourScheme();
// NewLineAttr and OldLineAttr from ColourScheme.
void ChooseLineAttrs();
// At the start (restore false): an 80-column text mode for the 40-column and graphics modes.
// At the end (restore true): the mode of the start again, if it was changed.
void SelectTextMode(bool restore);
void HideCursor();
