// One cell of the virtual text screen, which the logic draws on and the terminal shows.
#pragma once

#include <cstdint>

struct ScreenCell {
  std::uint8_t Char = ' ';  // code page 437
  std::uint8_t Attr = 0x07;
};
