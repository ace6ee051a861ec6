#include "display/screen_picture.h"

#include <cstddef>

#include "display/screen.h"
#include "display/video.h"

TermPicture ScreenPicture() {
  TermPicture picture;
  picture.Cells = ScreenCells.data();
  picture.Cols = ScreenCols;
  // Only whole rows that are stored are shown; the check costs no division per refresh.
  picture.Rows = ScreenRows;
  if (ScreenCells.size() < static_cast<std::size_t>(ScreenCols) * ScreenRows) {
    picture.Rows = ScreenCols > 0 ? static_cast<int>(ScreenCells.size()) / ScreenCols : 0;
  }
  picture.CursorRow = CursorRow;
  picture.CursorCol = CursorCol;
  picture.CursorVisible = CursorVisible;
  picture.BlinkOn = BlinkOn;
  return picture;
}
