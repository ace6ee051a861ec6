// Video mode, blink and cursor as the toolkit keeps them. The host has no video modes: the
// mode word says colour (3) or monochrome (7) text, and a mode switch only changes the
// record and clears the virtual screen.
#pragma once

#include <cstdint>

extern std::uint16_t CurrentVideoMode;  // low byte the BIOS mode, high byte 1 with the 8x8 font
extern int HerculesType;                // 0: no Hercules card
extern bool BlinkOn;                    // attribute bit 7 blinks; off, it is a bright background
extern bool CursorVisible;
extern int CursorStartLine;
extern int CursorEndLine;

void SetVideoMode(std::uint16_t mode);
void BlinkSwitch(bool on);
// The normal underline cursor of the current mode: 5-7 with the 8x8 font, 11-12 in mode 7,
// else 6-7.
void CursorNormal();
// Start line 0x20, end line 0: no cursor.
void CursorHidden();
