#include "display/screen.h"

int ScreenCols = 80;
int ScreenRows = 25;
std::vector<ScreenCell> ScreenCells(80 * 25);
int CursorRow = 1;
int CursorCol = 1;

namespace {
ScreenCell scratch;
}

void ScreenInit(int cols, int rows) {
  ScreenCols = cols < 80 ? 80 : cols;
  ScreenRows = rows < 25 ? 25 : rows;
  ScreenCells.assign(static_cast<std::size_t>(ScreenCols) * ScreenRows, ScreenCell{});
}

void ScreenSetRows(int rows) {
  ScreenRows = rows;
  ScreenCells.resize(static_cast<std::size_t>(ScreenCols) * ScreenRows);
}

void ScreenClear() {
  ScreenCells.assign(ScreenCells.size(), ScreenCell{});
}

ScreenCell& ScreenAt(int row, int col) {
  if (row < 1 || row > ScreenRows || col < 1 || col > ScreenCols) return scratch;
  return ScreenCells[static_cast<std::size_t>(row - 1) * ScreenCols + (col - 1)];
}

void PutText(std::string_view text, int row, int col, std::uint8_t attr) {
  for (char ch : text) ScreenAt(row, col++) = {static_cast<std::uint8_t>(ch), attr};
}

void PutAttrs(std::string_view attrs, int row, int col) {
  for (char attr : attrs) ScreenAt(row, col++).Attr = static_cast<std::uint8_t>(attr);
}

std::string ScreenRowText(int row, int first, int last) {
  if (last == 0) last = ScreenCols;
  std::string text;
  for (int col = first; col <= last; ++col) text += static_cast<char>(ScreenAt(row, col).Char);
  return text;
}
