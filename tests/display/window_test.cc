/*
 * Drives windows through their whole life on the shared ScreenCells grid and checks what is left
 * there. A window is made by WinCreate, drawn and stacked by WinShow, and taken off by
 * WinRemoveTop, which hands it back for WinFree. The fakes log frames, tones, pauses and terminal
 * calls in order, so an animation can be examined after it has run. Tests that look at one phase
 * call FakeTerminalReset first, to start the logs afresh.
 */
#include "display/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fakes/fake_dos.h"
#include "fakes/fake_terminal.h"

namespace {

constexpr std::uint8_t kWindowAttr = 0x17;
constexpr std::uint8_t kFrameAttr = 0x1E;
constexpr std::uint8_t kTitleAttr = 0x1F;

class WindowTest : public ::testing::Test {
 protected:
  // The order matters: windows left on the stack go first, while their screen still exists, and
  // the terminal logs are cleared last so that a test starts with none of the setup's own output
  // in them.
  void SetUp() override {
    RemoveAll();
    FakeReset();
    ScreenInit(80, 25);
    FakeTerminalReset();
    // Windows pop up in one go by default; tests of growing turn this on themselves.
    ExplodeOn = false;
    ExplodeStepMs = 10;
    WindowTones = true;
    // The glyph order is vertical, horizontal, lower-right, upper-right, lower-left, upper-left.
    // UpperLeft depends on the last one being 0xC9.
    SetFrame(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
  }
  void TearDown() override { RemoveAll(); }

  // WinRemoveTop returns null once the stack is empty, which ends the loop. Windows that were made
  // but never shown are not reached and must be freed by their test.
  static void RemoveAll() {
    while (Window* window = WinRemoveTop()) WinFree(window);
  }

  // A screen where every cell differs from its neighbours, in character and attribute.
  static void FillPattern() {
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int col = 1; col <= ScreenCols; ++col) {
        // One step right changes the letter by 1 and one step down by 7, modulo 26. Row 3, column
        // 10 gives 31 % 26 = 5, an 'F'. Only capitals are used, so a test can tell an uncovered
        // cell with isupper.
        ScreenAt(row, col) = {static_cast<std::uint8_t>('A' + (row * 7 + col) % 26),
                              static_cast<std::uint8_t>(row + col)};
      }
    }
  }

  // The window is not yet on the stack, so the caller has to show it or free it. A failed creation
  // is reported but does not stop the test.
  static Window* Make(int left, int top, int right, int bottom, const std::string& title = "") {
    Window* window = nullptr;
    EXPECT_TRUE(WinCreate(window, left, top, right, bottom, true, true, false, kWindowAttr,
                          kFrameAttr, kTitleAttr, title))
        << "create " << left << "," << top << "-" << right << "," << bottom;
    return window;
  }

  // Once shown, the window is on the stack; take it off with WinRemoveTop before freeing it.
  static Window* Open(int left, int top, int right, int bottom, const std::string& title = "") {
    Window* window = Make(left, top, right, bottom, title);
    EXPECT_TRUE(WinShow(window)) << "show";
    return window;
  }
};

// Rows and columns count from 1 while the cells lie row after row from index 0: at 80 columns, row
// 5, column 12 is 4 * 80 + 11 = 331. The width comes from the current ScreenCols, so it must not
// have changed since the frame was taken.
std::string Chars(const std::vector<ScreenCell>& cells, int row, int first, int last) {
  std::string text;
  for (int col = first; col <= last; ++col) {
    text += static_cast<char>(cells[static_cast<std::size_t>(row - 1) * ScreenCols + col - 1].Char);
  }
  return text;
}

// The upper-left corner of the framed box drawn in a frame, found by its glyph.
std::pair<int, int> UpperLeft(const std::vector<ScreenCell>& cells) {
  // Scanning goes row by row from the top, so with several boxes the corner highest up wins.
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenCols; ++col) {
      if (cells[static_cast<std::size_t>(row - 1) * ScreenCols + col - 1].Char == 0xC9) {
        return {row, col};
      }
    }
  }
  // Coordinates start at 1, so this cannot be mistaken for a real corner.
  return {0, 0};
}

bool SameScreen(const std::vector<ScreenCell>& a, const std::vector<ScreenCell>& b) {
  // Passing both end iterators makes screens of different sizes unequal instead of reading past
  // the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ScreenCell& x, const ScreenCell& y) {
                      return x.Char == y.Char && x.Attr == y.Attr;
                    });
}

TEST_F(WindowTest, ShowDrawsFrameAndClearsTheInterior) {
  // With letters everywhere, an interior cell that was not cleared shows up.
  FillPattern();
  Window* window = Open(10, 4, 19, 8);
  EXPECT_EQ(TopmostWindow(), window) << "top window";
  // Columns 10 to 19 are ten cells; two corners leave eight for the line.
  EXPECT_EQ(ScreenRowText(4, 10, 19), "\xC9" + std::string(8, '\xCD') + "\xBB") << "top border";
  for (int row = 5; row <= 7; ++row) {
    EXPECT_EQ(ScreenRowText(row, 10, 19), "\xBA" + std::string(8, ' ') + "\xBA") << "row " << row;
    EXPECT_EQ(ScreenAt(row, 11).Attr, kWindowAttr) << "interior attr, row " << row;
    EXPECT_EQ(ScreenAt(row, 10).Attr, kFrameAttr) << "frame attr, row " << row;
  }
  EXPECT_EQ(ScreenRowText(8, 10, 19), "\xC8" + std::string(8, '\xCD') + "\xBC") << "bottom border";
  EXPECT_EQ(ScreenAt(3, 10).Char, 'A' + (3 * 7 + 10) % 26) << "above the window untouched";
  EXPECT_EQ(ScreenAt(5, 20).Char, 'A' + (5 * 7 + 20) % 26) << "right of the window untouched";
}

TEST_F(WindowTest, TheFrameIsTheOneSetWhenTheWindowWasMade) {
  SetFrame(0xB3, 0xC4, 0xD9, 0xBF, 0xC0, 0xDA);
  Window* window = Make(1, 1, 4, 3);
  // Changing the frame between making and showing proves that the glyphs are kept with the window,
  // not looked up when it is drawn.
  SetFrame(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
  ASSERT_TRUE(WinShow(window));
  EXPECT_EQ(ScreenRowText(1, 1, 4), "\xDA\xC4\xC4\xBF")
      << "top: upper-left, horizontal, upper-right";
  EXPECT_EQ(ScreenRowText(2, 1, 4), "\xB3  \xB3") << "sides: vertical";
  EXPECT_EQ(ScreenRowText(3, 1, 4), "\xC0\xC4\xC4\xD9") << "bottom: lower-left, lower-right";
}

TEST_F(WindowTest, TheTitleIsCentredBetweenTheBrackets) {
  struct Case {
    int Width;
    std::string Title;
    std::string Border;
  };
  // Corners and brackets take four cells and the rest is split around the title: width 20 with
  // "AB" leaves 14, seven a side. Width 10 has room for six letters. The literals are split after
  // \xB5 because a hex escape would swallow a following A or B.
  const Case cases[] = {
      {20, "AB",
       "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5"
       "AB\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"},
      {21, "ABC",
       "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5"
       "ABC\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"},
      {10, "ABCDEFGHIJ",
       "\xC9\xB5"
       "ABCDEF\xC6\xBB"},                   // cut to fit between the corners
      {6, "", "\xC9\xCD\xCD\xCD\xCD\xBB"},  // no title, no brackets
  };
  for (const Case& c : cases) {
    RemoveAll();
    Window* window = Open(1, 1, c.Width, 3, c.Title);
    EXPECT_EQ(ScreenRowText(1, 1, c.Width), c.Border) << "width " << c.Width << " " << c.Title;
    WinFree(WinRemoveTop());
    (void)window;
  }
  // Columns 12 to 69 are 58 wide, so 58 - 4 - 12 = 42 leaves 21 line cells a side. The left
  // bracket falls in column 34 and the title in 35 to 46.
  Window* window = Open(12, 5, 69, 19, "Quandel 1.10");
  EXPECT_EQ(ScreenAt(5, 12 + 22).Char, 0xB5) << "left bracket at L+p-1, p = 23";
  EXPECT_EQ(ScreenRowText(5, 12 + 23, 12 + 34), "Quandel 1.10") << "title at L+p";
  EXPECT_EQ(ScreenAt(5, 12 + 35).Char, 0xC6) << "right bracket at L+p+n";
  EXPECT_EQ(ScreenAt(5, 12 + 23).Attr, kTitleAttr) << "title attr";
  EXPECT_EQ(ScreenAt(5, 12 + 22).Attr, kFrameAttr) << "bracket attr";
  (void)window;
}

TEST_F(WindowTest, RemovingRestoresTheScreenBeneathAndTheCursor) {
  FillPattern();
  std::vector<ScreenCell> before = ScreenCells;
  CursorRow = 7;
  CursorCol = 33;
  Window* first = Open(5, 3, 40, 15, "one");
  // Moved after the first window is up, so the two windows have different cursor positions to
  // restore: (7, 33) and (1, 33).
  CursorRow = 1;
  Window* second = Open(30, 10, 60, 20, "two");
  // Each pop-up adds one frame when shown, so frame 0 is the screen with just the first window on
  // it.
  std::vector<ScreenCell> with_first = FakeFrames[0];
  CursorCol = 1;
  // Scrolling the second window and moving the cursor make changes that removal has to undo.
  WinScroll(true, 1);
  EXPECT_EQ(WinRemoveTop(), second) << "second comes off first";
  EXPECT_EQ(TopmostWindow(), first) << "first is top again";
  EXPECT_TRUE(SameScreen(ScreenCells, with_first)) << "first window as it was";
  EXPECT_EQ(CursorRow, 1) << "cursor row as the second window found it";
  EXPECT_EQ(CursorCol, 33) << "cursor column as the second window found it";
  EXPECT_EQ(WinRemoveTop(), first) << "then the first";
  EXPECT_TRUE(SameScreen(ScreenCells, before)) << "screen as before any window";
  EXPECT_EQ(CursorRow, 7) << "cursor row";
  EXPECT_EQ(CursorCol, 33) << "cursor column";
  EXPECT_EQ(TopmostWindow(), nullptr) << "no window left";
  EXPECT_EQ(WinRemoveTop(), nullptr) << "nothing to take off";
  // Removal does not free, so both windows are still the test's to release; null is accepted too.
  WinFree(second);
  WinFree(first);
  WinFree(nullptr);
}

TEST_F(WindowTest, AWindowThatDoesNotFitIsNotMadeOrShown) {
  struct Case {
    int Left, Top, Right, Bottom;
    const char* Label;
  };
  const Case cases[] = {
      {1, 1, 81, 10, "past the right edge"}, {1, 1, 80, 26, "below the bottom"},
      {0, 1, 10, 10, "left of column 1"},    {1, 0, 10, 10, "above row 1"},
      {10, 1, 9, 10, "right before left"},   {1, 1, 1, 10, "framed, one column"},
  };
  for (const Case& c : cases) {
    // A non-null pointer goes in, so the null found afterwards must come from WinCreate.
    Window stale;
    Window* window = &stale;
    EXPECT_FALSE(
        WinCreate(window, c.Left, c.Top, c.Right, c.Bottom, true, true, false, 7, 7, 7, ""))
        << c.Label;
    EXPECT_EQ(window, nullptr) << c.Label;
  }
  // Rows 40 to 66 fit while the window is made and no longer fit at 25 rows, so WinShow has to
  // check the size again.
  ScreenSetRows(66);
  Window* tall = Make(1, 40, 80, 66);
  ScreenSetRows(25);
  EXPECT_FALSE(WinShow(tall)) << "screen got lower after the window was made";
  EXPECT_EQ(TopmostWindow(), nullptr) << "not on the stack";
  EXPECT_FALSE(WinShow(nullptr)) << "no window";
  Window* shown = Open(1, 1, 10, 10);
  EXPECT_FALSE(WinShow(shown)) << "already shown";
  // Never stacked, so TearDown would not find it; the shown window is left to TearDown.
  WinFree(tall);
}

TEST_F(WindowTest, ScrollMovesTheInteriorOfTheTopWindowOnly) {
  Window* window = Open(10, 5, 15, 10);  // interior rows 6 to 9, columns 11 to 14
  // Each row is filled with its own number, "6666" to "9999", in an attribute unlike the window's,
  // so moved cells can be told from newly blanked ones.
  for (int row = 6; row <= 9; ++row) PutText(std::string(4, '0' + row), row, 11, 0x70);
  WinScroll(true, 1);
  EXPECT_EQ(ScreenRowText(6, 10, 15),
            "\xBA"
            "7777\xBA")
      << "up: row 7 moved to 6";
  EXPECT_EQ(ScreenRowText(8, 10, 15),
            "\xBA"
            "9999\xBA")
      << "up: row 9 moved to 8";
  EXPECT_EQ(ScreenRowText(9, 10, 15), "\xBA    \xBA") << "up: bottom row blank";
  EXPECT_EQ(ScreenAt(9, 11).Attr, kWindowAttr) << "up: blank in the window attr";
  EXPECT_EQ(ScreenAt(8, 11).Attr, 0x70) << "up: moved cells keep their attr";
  // After the first scroll rows 6 to 9 hold 7777, 8888, 9999 and blanks. Two down puts 7777 in row
  // 8 and 8888 in row 9.
  WinScroll(false, 2);
  EXPECT_EQ(ScreenRowText(8, 11, 14), "7777") << "down: row 6 moved to 8";
  EXPECT_EQ(ScreenRowText(6, 11, 14), "    ") << "down: top rows blank";
  // Nine is more than the four interior rows, so nothing may survive and the frame must not be
  // touched.
  WinScroll(true, 9);
  for (int row = 6; row <= 9; ++row) {
    EXPECT_EQ(ScreenRowText(row, 11, 14), "    ") << "beyond the height: all blank, row " << row;
  }
  EXPECT_EQ(ScreenRowText(5, 10, 15), "\xC9\xCD\xCD\xCD\xCD\xBB") << "frame untouched";
  EXPECT_EQ(ScreenRowText(10, 10, 15), "\xC8\xCD\xCD\xCD\xCD\xBC") << "frame untouched";
  WinFree(WinRemoveTop());
  std::vector<ScreenCell> before = ScreenCells;
  WinScroll(true, 1);
  EXPECT_TRUE(SameScreen(ScreenCells, before)) << "no window: nothing moves";
  (void)window;
}

TEST_F(WindowTest, ExplodingGrowsWithRisingTonesAndShrinksWithFallingOnes) {
  ExplodeOn = true;
  FillPattern();
  std::vector<ScreenCell> before = ScreenCells;
  Open(12, 5, 69, 19, "Quandel 1.10");
  ASSERT_GE(FakeTones.size(), 2u);
  EXPECT_EQ(FakeTones.back(), 0) << "silenced after the last step";
  // The closing 0 switches the sound off and is not a step, so it is left out of the comparisons.
  std::vector<int> grow(FakeTones.begin(), FakeTones.end() - 1);
  EXPECT_EQ(FakePauses, std::vector<int>(grow.size(), 10)) << "one pause of 10 ms a step";
  // With less_equal, is_sorted also rejects equal neighbours, so the pitch has to rise strictly.
  EXPECT_TRUE(std::is_sorted(grow.begin(), grow.end(), std::less_equal<int>()))
      << "pitch rises every step";
  EXPECT_EQ(grow.back(), 1320) << "1320 Hz at full size";
  ASSERT_EQ(FakeFrames.size(), grow.size() + 1) << "a refresh per step and one when shown";
  // Beyond any corner on an 80 by 25 screen, so the first step passes the comparison.
  std::pair<int, int> last = {100, 100};
  for (std::size_t i = 0; i < grow.size(); ++i) {
    std::pair<int, int> corner = UpperLeft(FakeFrames[i]);
    // One coordinate is enough: the box is much wider than high, so the row can stand still while
    // the column moves.
    EXPECT_TRUE(corner.first < last.first || corner.second < last.second)
        << "step " << i << " grows from the centre";
    // Row 12, column 40 is the middle of the window and held a capital from the pattern; a capital
    // still there means the box missed it.
    EXPECT_FALSE(std::isupper(Chars(FakeFrames[i], 12, 40, 40)[0]))
        << "step " << i << " covers the centre";
    EXPECT_NE(Chars(FakeFrames[i], 5, 35, 46), "Quandel 1.10") << "step " << i << " has no title";
    last = corner;
  }
  EXPECT_EQ(last, std::make_pair(5, 12)) << "last step at full size";
  std::vector<ScreenCell> shown = ScreenCells;
  // Clears the logs so that the counts below belong to the removal alone.
  FakeTerminalReset();

  WinFree(WinRemoveTop());
  ASSERT_GE(FakeTones.size(), 2u);
  EXPECT_EQ(FakeTones.back(), 0) << "silenced after shrinking";
  std::vector<int> shrink(FakeTones.begin(), FakeTones.end() - 1);
  // The full-size box is already on the screen, so shrinking starts at the next smaller one.
  EXPECT_EQ(shrink.size(), grow.size() - 1) << "back through the smaller boxes";
  // Read from the back, falling tones must rise strictly.
  EXPECT_TRUE(std::is_sorted(shrink.rbegin(), shrink.rend(), std::less_equal<int>()))
      << "pitch falls every step";
  EXPECT_LT(shrink.front(), 1320) << "starts just below 1320 Hz";
  EXPECT_EQ(shrink.front(), grow[grow.size() - 2]) << "the tones of growing, backwards";
  EXPECT_EQ(FakePauses, std::vector<int>(shrink.size(), 10)) << "one pause a step";
  ASSERT_EQ(FakeFrames.size(), shrink.size() + 2) << "last state, each step, screen back";
  EXPECT_TRUE(SameScreen(FakeFrames.front(), shown)) << "the window is seen as it was left";
  EXPECT_NE(UpperLeft(FakeFrames[1]), std::make_pair(5, 12)) << "first step is smaller";
  EXPECT_TRUE(SameScreen(FakeFrames.back(), before)) << "screen beneath is back";
  EXPECT_TRUE(SameScreen(ScreenCells, before)) << "screen beneath is back";
}

TEST_F(WindowTest, PopUpShowsAtOnceAndQuietGrowsSilently) {
  Open(12, 5, 69, 19, "Quandel 1.10");
  WinFree(WinRemoveTop());
  EXPECT_TRUE(FakeTones.empty()) << "pop-up: no tones";
  EXPECT_TRUE(FakePauses.empty()) << "pop-up: no pauses";
  // Showing takes one frame and removal two, even without steps between them.
  EXPECT_EQ(FakeFrames.size(), 3u) << "pop-up: shown, last state, taken off";

  FakeTerminalReset();
  ExplodeOn = true;
  WindowTones = false;
  Open(12, 5, 69, 19, "Quandel 1.10");
  WinFree(WinRemoveTop());
  EXPECT_TRUE(FakeTones.empty()) << "quiet: no tones";
  EXPECT_FALSE(FakePauses.empty()) << "quiet: still grows step by step";
}

TEST_F(WindowTest, TheAlternateScreenIsOnWhileAnyWindowIsUp) {
  ExplodeOn = true;
  Window* first = Open(12, 5, 69, 19);
  ASSERT_FALSE(FakeTermLog.empty());
  EXPECT_EQ(FakeTermLog.front(), "alternate on") << "before the first step is drawn";
  // A second window shows that the alternate screen follows the whole stack rather than each
  // window.
  Open(20, 8, 30, 12);
  WinFree(WinRemoveTop());
  EXPECT_EQ(std::count(FakeTermLog.begin(), FakeTermLog.end(), "alternate on"), 1)
      << "once for the first window";
  EXPECT_EQ(std::count(FakeTermLog.begin(), FakeTermLog.end(), "alternate off"), 0)
      << "still one window up";
  // From here the log covers just the removal of the last window.
  FakeTerminalReset();
  EXPECT_EQ(WinRemoveTop(), first);
  ASSERT_GE(FakeTermLog.size(), 3u);
  EXPECT_EQ(FakeTermLog.front(), "refresh forced") << "last state shown first";
  EXPECT_EQ(FakeTermLog.back(), "alternate off") << "when the last goes";
  EXPECT_EQ(FakeTermLog[FakeTermLog.size() - 2], "refresh forced")
      << "the screen beneath drawn first, for a terminal without an alternate screen";
  // No pattern was drawn in this test, so blanks across the 58 columns mean the window is gone.
  for (int row = 5; row <= 19; ++row) {
    EXPECT_EQ(Chars(FakeFrames.back(), row, 12, 69), std::string(58, ' '))
        << "no cell of the window in that last picture, row " << row;
  }
  WinFree(first);
}

}  // namespace
