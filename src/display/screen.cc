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

namespace {
// The first of size cells from (row, col) when all of them are on the screen, else nullptr.
ScreenCell* RowRun(int row, int col, std::size_t size) {
  if (row < 1 || row > ScreenRows || col < 1 ||
      col - 1 + size > static_cast<std::size_t>(ScreenCols)) {
    return nullptr;
  }
  return &ScreenAt(row, col);
}
}  // namespace

void PutText(std::string_view text, int row, int col, std::uint8_t attr) {
  // A status line writes three runs of 55 cells: a run on the screen takes no look per cell.
  if (ScreenCell* cell = RowRun(row, col, text.size())) {
    for (char ch : text) *cell++ = {static_cast<std::uint8_t>(ch), attr};
    return;
  }
  for (char ch : text) ScreenAt(row, col++) = {static_cast<std::uint8_t>(ch), attr};
}

void PutAttrs(std::string_view attrs, int row, int col) {
  if (ScreenCell* cell = RowRun(row, col, attrs.size())) {
    for (char attr : attrs) (cell++)->Attr = static_cast<std::uint8_t>(attr);
    return;
  }
  for (char attr : attrs) ScreenAt(row, col++).Attr = static_cast<std::uint8_t>(attr);
}

std::string ScreenRowText(int row, int first, int last) {
  if (last == 0) last = ScreenCols;
  std::string text;
  for (int col = first; col <= last; ++col) text += static_cast<char>(ScreenAt(row, col).Char);
  return text;
}
