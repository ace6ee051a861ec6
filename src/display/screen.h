// The virtual text screen: ScreenRows by ScreenCols cells of a code page 437 character and
// an attribute byte, rows and columns counted from 1. Everything the toolkit draws lands
// here; the terminal only mirrors it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/screen_cell.h"
#include "display/terminal.h"

extern int ScreenCols;
extern int ScreenRows;
extern std::vector<ScreenCell> ScreenCells;  // row-major, ScreenRows * ScreenCols
extern int CursorRow;
extern int CursorCol;

// Sizes the screen (never below 80 by 25) and clears it to blanks in attribute 0x07.
void ScreenInit(int cols, int rows);
// Changes the number of rows, keeping what stays on screen.
void ScreenSetRows(int rows);
void ScreenClear();
// The cell at (row, col); positions off the screen give a scratch cell that is never shown.
ScreenCell& ScreenAt(int row, int col);
// Writes text from (row, col) in attr; the cursor does not move. Cells off the screen are
// dropped.
void PutText(std::string_view text, int row, int col, std::uint8_t attr);
// Each character code of attrs becomes the attribute of one cell from (row, col).
void PutAttrs(std::string_view attrs, int row, int col);
// The characters of columns first to last of a row, for tests and captures.
std::string ScreenRowText(int row, int first = 1, int last = 0);
