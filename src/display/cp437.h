// Code page 437 as a terminal shows it: the Unicode glyph of each of the 256 codes.
#pragma once

#include <cstdint>

// The glyph of a code: 0x00 and 0x20 blank, 0x01 a smiling face, 0xC9 a double top-left
// corner; never a control character.
char32_t Cp437Glyph(std::uint8_t code);
