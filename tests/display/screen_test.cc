/*
 * Checks the virtual screen through its globals: size limits, clipping of text and attributes,
 * growing in height, and the picture handed to the terminal side. Rows and columns count from 1,
 * while ScreenCells is one flat array, row after row. The globals outlive a test, so each test
 * calls ScreenInit before it looks at any cell.
 */
#include "display/screen.h"

#include <gtest/gtest.h>

#include "display/screen_picture.h"
#include "display/video.h"

namespace {

TEST(ScreenTest, NeverSmallerThanEightyByTwentyFive) {
  struct Case {
    int Cols, Rows, WantCols, WantRows;
  };
  // Each dimension is raised on its own: 200x10 keeps its 200 columns and gets 25 rows.
  const Case cases[] = {{40, 12, 80, 25}, {80, 25, 80, 25}, {132, 60, 132, 60}, {200, 10, 200, 25}};
  for (const Case& c : cases) {
    ScreenInit(c.Cols, c.Rows);
    EXPECT_EQ(ScreenCols, c.WantCols) << c.Cols << "x" << c.Rows;
    EXPECT_EQ(ScreenRows, c.WantRows) << c.Cols << "x" << c.Rows;
    EXPECT_EQ(ScreenCells.size(), static_cast<std::size_t>(c.WantCols * c.WantRows))
        << c.Cols << "x" << c.Rows;
  }
}

TEST(ScreenTest, WritesLandWhereAskedAndNothingOffTheScreen) {
  ScreenInit(80, 25);
  // Columns 79 and 80 take "ab"; the third character has no column left and must not turn up in
  // row 4.
  PutText("ab\xC9", 3, 79, 0x1E);
  EXPECT_EQ(ScreenRowText(3, 78, 80), " ab") << "cut at the right edge";
  EXPECT_EQ(ScreenAt(3, 80).Attr, 0x1E) << "attribute written";
  EXPECT_EQ(ScreenRowText(4, 1, 2), "  ") << "no wrap onto the next row";
  PutText("x", 26, 1, 0x70);
  PutText("x", 0, 1, 0x70);
  EXPECT_EQ(ScreenAt(25, 1).Char, ' ') << "below the last row: dropped";
  EXPECT_EQ(ScreenAt(1, 1).Char, ' ') << "above the first row: dropped";
  // One byte per cell, from column 79 on; only the attributes change.
  PutAttrs("\x70\x71", 3, 79);
  EXPECT_EQ(ScreenAt(3, 79).Attr, 0x70) << "first attribute";
  EXPECT_EQ(ScreenAt(3, 80).Attr, 0x71) << "second attribute";
  EXPECT_EQ(ScreenRowText(3, 79, 80), "ab") << "characters stay";
}

TEST(ScreenTest, MoreRowsKeepWhatIsOnScreen) {
  ScreenInit(80, 25);
  PutText("top", 1, 1, 0x07);
  PutText("bottom", 25, 75, 0x07);
  ScreenSetRows(66);
  EXPECT_EQ(ScreenRows, 66) << "rows";
  EXPECT_EQ(ScreenRowText(1, 1, 3), "top") << "first row kept";
  EXPECT_EQ(ScreenRowText(25, 75, 80), "bottom") << "last row kept";
  EXPECT_EQ(ScreenRowText(66, 1, 80), std::string(80, ' ')) << "new rows blank";
  ScreenSetRows(25);
  ScreenInit(80, 25);
}

TEST(ScreenTest, ThePictureIsTheScreenTheCursorAndTheBlink) {
  ScreenInit(132, 60);
  PutText("x", 60, 132, 0x1E);
  CursorRow = 7;
  CursorCol = 9;
  CursorHidden();
  BlinkSwitch(false);
  TermPicture picture = ScreenPicture();
  EXPECT_EQ(picture.Cells, ScreenCells.data()) << "the screen's own cells, not a copy";
  EXPECT_EQ(picture.Cols, 132);
  EXPECT_EQ(picture.Rows, 60);
  // Row 60, column 132 lies at (60 - 1) * 132 + (132 - 1), which is 60 * 132 - 1.
  EXPECT_EQ(picture.Cells[60 * 132 - 1].Char, 'x') << "the last cell";
  EXPECT_EQ(picture.CursorRow, 7);
  EXPECT_EQ(picture.CursorCol, 9);
  EXPECT_FALSE(picture.CursorVisible);
  EXPECT_FALSE(picture.BlinkOn);
  CursorNormal();
  BlinkSwitch(true);
  picture = ScreenPicture();
  EXPECT_TRUE(picture.CursorVisible);
  EXPECT_TRUE(picture.BlinkOn);
  // The cursor position is global, so it goes back to the top left corner for later tests.
  CursorRow = 1;
  CursorCol = 1;
}

}  // namespace
