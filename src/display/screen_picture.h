// The picture that the terminal is to show: the screen's cells and cursor with the video
// state's cursor visibility and blink setting.
#pragma once

#include "display/terminal.h"

// What the terminal is to show now: the cells, the cursor and the blink setting.
[[nodiscard]] TermPicture ScreenPicture();
