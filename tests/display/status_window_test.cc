/*
 * Checks the status window from opening to removal: its frame, scrolling messages, elapsed clock,
 * centring, and what the terminal is told. OpenStatusWindow draws into the virtual screen,
 * ShowStatus scrolls a line in at interior row 12, and TickClock redraws the clock in the bottom
 * border. The tests read the result back from the screen cells, relative to WinLeft and WinTop,
 * and from the fakes' logs. Time comes from FakeTime and FakeTicks, and the window and clock state
 * is global, so it must be reset between cases.
 */
#include "display/status_window.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "display/display_mode.h"
#include "display/screen.h"
#include "display/window.h"
#include "fakes/fake_dos.h"
#include "fakes/fake_terminal.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/run_time.h"

namespace {

// Attributes that differ from each other and from the blank screen's 0x07.
constexpr std::uint8_t kFrame = 0x1E, kHeader = 0x1F, kWindow = 0x17, kNew = 0x1B, kOld = 0x13;

const std::string kDouble(1, '\xCD');

class StatusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taking a window off puts back the cells it covered, so this comes before ScreenInit lays out
    // a fresh screen.
    RemoveAll();
    FakeReset();
    FakeTerminalReset();
    ScreenInit(80, 25);
    RunSettings = RunSettingsRec{};
    WindowUp = false;
    // With this false the next tick that finds a window up takes a new start time; left true, the
    // clock would go on counting from an earlier test's start.
    ClockStarted = false;
    ClockStart = 0;
    TimePicture = "hh:mm:ss";
    FrameAttr = kFrame;
    HeaderAttr = kHeader;
    WindowAttr = kWindow;
    NewLineAttr = kNew;
    OldLineAttr = kOld;
  }
  void TearDown() override { RemoveAll(); }

  // TickClock reads the time of day only on some calls, so a test that moves FakeTime on needs
  // TicksPerClockLook ticks before it can expect the new time.
  static void Ticks(int count) {
    for (int i = 0; i < count; ++i) TickClock();
  }
  // WinRemoveTop hands over the window it took off and WinFree disposes of it; a null result ends
  // the loop. WindowUp is not touched here, so callers that need it false set it themselves.
  static void RemoveAll() {
    while (Window* window = WinRemoveTop()) WinFree(window);
  }

  // The attributes of a run of cells, one character each.
  static std::string Attrs(int row, int first, int last) {
    std::string attrs;
    // An attribute is stored as a char, so a whole run can be compared with one string built by
    // Repeat.
    for (int col = first; col <= last; ++col) attrs += static_cast<char>(ScreenAt(row, col).Attr);
    return attrs;
  }
  static std::string Repeat(std::uint8_t ch, int count) {
    return std::string(static_cast<std::size_t>(count), static_cast<char>(ch));
  }
  // The message area of interior row r (1 to 13): columns L+2 to L+56.
  static std::string Line(int r) { return ScreenRowText(WinTop + r, WinLeft + 2, WinLeft + 56); }
  // The text must be no longer than 55 characters: the subtraction is unsigned and would wrap
  // round to a huge count.
  static std::string Padded(const std::string& text) {
    return text + std::string(55 - text.size(), ' ');
  }
};

TEST_F(StatusWindowTest, OpenDrawsTheLayoutOnTwentyFiveRows) {
  ASSERT_EQ(OpenStatusWindow(), 0);
  EXPECT_TRUE(WindowUp) << "window up";
  EXPECT_FALSE(ClockStarted) << "the zero clock does not start the clock";
  ASSERT_EQ(WinLeft, 12);
  ASSERT_EQ(WinTop, 5);
  // Fixed numbers rather than WinLeft and WinTop, so that the spans below check the position as
  // well as the drawing.
  const int L = 12, T = 5;
  struct Span {
    int Row, First, Last;
    std::string Chars;
    std::string Attrs;
    const char* Label;
  };
  // Each full row of the window is 58 cells. The top one is a corner, 21 bars, a bracket, the 12
  // characters of the title, a bracket, 21 bars and a corner; the bottom one has 23 bars on each
  // side of the 8 clock characters. The brackets take the frame's attribute, hence 23 + 12 + 23
  // and 25 + 8 + 25. The other spans lie just outside the window and must still be blank.
  const Span spans[] = {
      {T, L, L + 57,
       "\xC9" + Repeat(0xCD, 21) +
           "\xB5"
           "Quandel 1.10\xC6" +
           Repeat(0xCD, 21) + "\xBB",
       Repeat(kFrame, 23) + Repeat(kHeader, 12) + Repeat(kFrame, 23), "top border and title"},
      {T + 1, L, L + 57, "\xBA" + Repeat(' ', 56) + "\xBA",
       Repeat(kFrame, 1) + Repeat(kWindow, 56) + Repeat(kFrame, 1), "first interior row"},
      {T + 13, L, L + 57, "\xBA" + Repeat(' ', 56) + "\xBA",
       Repeat(kFrame, 1) + Repeat(kWindow, 56) + Repeat(kFrame, 1), "last interior row"},
      {T + 14, L, L + 57,
       "\xC8" + Repeat(0xCD, 23) +
           "\xB5"
           "00:00:00\xC6" +
           Repeat(0xCD, 23) + "\xBC",
       Repeat(kFrame, 25) + Repeat(kWindow, 8) + Repeat(kFrame, 25), "bottom border and clock"},
      {T - 1, 1, 80, Repeat(' ', 80), Repeat(0x07, 80), "row above untouched"},
      {T + 15, 1, 80, Repeat(' ', 80), Repeat(0x07, 80), "row below untouched"},
      {T + 7, L - 1, L - 1, " ", "\x07", "column left untouched"},
      {T + 7, L + 58, L + 58, " ", "\x07", "column right untouched"},
  };
  for (const Span& span : spans) {
    EXPECT_EQ(ScreenRowText(span.Row, span.First, span.Last), span.Chars) << span.Label;
    EXPECT_EQ(Attrs(span.Row, span.First, span.Last), span.Attrs) << span.Label;
  }
  for (int row = T + 1; row <= T + 13; ++row) {
    EXPECT_EQ(ScreenAt(row, L).Char, 0xBA) << "left border, row " << row;
    EXPECT_EQ(ScreenAt(row, L + 57).Char, 0xBA) << "right border, row " << row;
  }
  // The first entry in the log counts: the switch has to come before anything else is sent to the
  // terminal.
  EXPECT_EQ(FakeTermLog.front(), "alternate on") << "the window goes up on the alternate screen";
}

TEST_F(StatusWindowTest, TwelveMessagesLeaveTheLastElevenNewestBottom) {
  ASSERT_EQ(OpenStatusWindow(), 0);
  // One message more than the rows 2 to 12 can show, so "message 1" is pushed out and "message r"
  // ends on row r.
  for (int i = 1; i <= 12; ++i) ShowStatus("message " + std::to_string(i));
  EXPECT_EQ(Line(1), Padded("")) << "top interior row blank";
  // Row 1 holds no text, yet it has the old-line attribute: the recolouring covers the full width
  // of the rows above the newest, blank or not.
  EXPECT_EQ(Attrs(WinTop + 1, WinLeft + 2, WinLeft + 56), Repeat(kOld, 55)) << "top row attr";
  for (int r = 2; r <= 12; ++r) {
    EXPECT_EQ(Line(r), Padded("message " + std::to_string(r))) << "row T+" << r;
    // Only the newest line is coloured by its length, 10 characters for "message 12", and the
    // other 45 cells keep the window's attribute. Older lines are recoloured over all 55.
    std::string attrs = r == 12 ? Repeat(kNew, 10) + Repeat(kWindow, 45) : Repeat(kOld, 55);
    EXPECT_EQ(Attrs(WinTop + r, WinLeft + 2, WinLeft + 56), attrs) << "attr of row T+" << r;
    EXPECT_EQ(ScreenAt(WinTop + r, WinLeft + 1).Char, ' ') << "column L+1 blank, row T+" << r;
    EXPECT_EQ(ScreenAt(WinTop + r, WinLeft + 1).Attr, kWindow) << "column L+1 attr, row T+" << r;
  }
  EXPECT_EQ(ScreenRowText(WinTop + 13, WinLeft + 1, WinLeft + 56), Repeat(' ', 56)) << "T+13";
  EXPECT_EQ(Attrs(WinTop + 13, WinLeft + 1, WinLeft + 56), Repeat(kWindow, 56)) << "T+13 attr";
}

TEST_F(StatusWindowTest, OneMessageHasBlankRowsAboveIt) {
  ASSERT_EQ(OpenStatusWindow(), 0);
  ShowStatus("Reading AREALIST.CTL");
  for (int r = 1; r <= 11; ++r) EXPECT_EQ(Line(r), Padded("")) << "row T+" << r;
  EXPECT_EQ(Line(12), Padded("Reading AREALIST.CTL")) << "newest";
  EXPECT_EQ(Attrs(WinTop + 12, WinLeft + 2, WinLeft + 21), Repeat(kNew, 20)) << "newest attr";
  // The text is 20 characters long, in columns L+2 to L+21, which leaves 35 of the 55 cells.
  EXPECT_EQ(Attrs(WinTop + 12, WinLeft + 22, WinLeft + 56), Repeat(kWindow, 35))
      << "right of a short message: the blank the scroll brought up";
}

TEST_F(StatusWindowTest, ALongMessageIsCutAtTheBorder) {
  ASSERT_EQ(OpenStatusWindow(), 0);
  std::string message;
  // The letters run on through the alphabet, so a cut at the wrong end or a shifted start would
  // show; 100 characters would reach well past the border if nothing cut them.
  for (int i = 0; i < 100; ++i) message += static_cast<char>('a' + i % 26);
  ShowStatus(message);
  EXPECT_EQ(Line(12), message.substr(0, 55)) << "first 55 characters";
  EXPECT_EQ(ScreenAt(WinTop + 12, WinLeft + 57).Char, 0xBA) << "right border intact";
  EXPECT_EQ(ScreenAt(WinTop + 12, WinLeft + 57).Attr, kFrame) << "right border attr";
  EXPECT_EQ(ScreenAt(WinTop + 12, WinLeft + 58).Char, ' ') << "nothing beyond";
}

TEST_F(StatusWindowTest, AnEmptyMessageScrollsAndRecolours) {
  ASSERT_EQ(OpenStatusWindow(), 0);
  ShowStatus("first");
  ShowStatus("second");
  // An empty message still counts as a line: "second" moves from row 12 to row 11 and loses its
  // new-line colour.
  ShowStatus("");
  EXPECT_EQ(Line(10), Padded("first")) << "first moved up";
  EXPECT_EQ(Line(11), Padded("second")) << "second moved up";
  EXPECT_EQ(Attrs(WinTop + 11, WinLeft + 2, WinLeft + 56), Repeat(kOld, 55)) << "second recoloured";
  EXPECT_EQ(Line(12), Padded("")) << "newest row blank";
}

TEST_F(StatusWindowTest, NothingIsDrawnWithoutTheWindow) {
  // A copy of the cells, not a reference, so it stays as the screen was before any window.
  std::vector<ScreenCell> blank = ScreenCells;
  auto same = [&] {
    for (std::size_t i = 0; i < blank.size(); ++i) {
      if (ScreenCells[i].Char != blank[i].Char || ScreenCells[i].Attr != blank[i].Attr) {
        return false;
      }
    }
    return true;
  };
  ShowStatus("before");
  TickClock();
  EXPECT_TRUE(same()) << "before the window opens";
  EXPECT_FALSE(ClockStarted) << "TickClock without the window does not start the clock";

  ASSERT_EQ(OpenStatusWindow(), 0);
  ShowStatus("last");
  // The test takes the window off itself, so it also clears WindowUp, the flag that tells
  // ShowStatus and TickClock whether there is a window to draw in.
  WinFree(WinRemoveTop());
  WindowUp = false;
  ShowStatus("after");
  TickClock();
  // This holds only if removal restored the covered cells and the later calls drew nothing.
  EXPECT_TRUE(same()) << "after the window came off";
  EXPECT_FALSE(ClockStarted) << "still not started";
}

TEST_F(StatusWindowTest, TheClockCountsFromTheFirstTick) {
  FakeTime = {10, 0, 0, 0};
  ASSERT_EQ(OpenStatusWindow(), 0);
  // Five seconds pass between opening and first tick, so a clock started at the opening would show
  // 00:00:05 here. The start is kept in seconds since midnight, 36005; 10:03:22 is 36202, and the
  // difference of 197 seconds gives 00:03:17.
  FakeTime = {10, 0, 5, 0};
  TickClock();
  auto clock = [] { return ScreenRowText(WinTop + 14, WinLeft + 25, WinLeft + 32); };
  EXPECT_EQ(clock(), "00:00:00") << "first tick";
  EXPECT_TRUE(ClockStarted) << "started";
  EXPECT_EQ(ClockStart, 10 * 3600 + 5) << "from the first tick, not the opening";
  FakeTime = {10, 3, 22, 0};
  Ticks(TicksPerClockLook);
  EXPECT_EQ(clock(), "00:03:17") << "later tick";
  EXPECT_EQ(Attrs(WinTop + 14, WinLeft + 25, WinLeft + 32), Repeat(kWindow, 8)) << "clock attr";
  EXPECT_EQ(ScreenAt(WinTop + 14, WinLeft + 24).Char, 0xB5) << "left bracket kept";
  EXPECT_EQ(ScreenAt(WinTop + 14, WinLeft + 33).Char, 0xC6) << "right bracket kept";
  EXPECT_EQ(ElapsedText(), "00:03:17") << "elapsed text";
  // The picture still has colons; the country's separator takes their place when the time is
  // drawn.
  FakeCountry.TimeSeparator = '.';
  FakeTime = {10, 3, 23, 0};
  Ticks(TicksPerClockLook);
  EXPECT_EQ(clock(), "00.03.18") << "country separator";
}

TEST_F(StatusWindowTest, TheClockWrapsAtMidnight) {
  struct Case {
    DosTime Start, Now;
    const char* Shown;
  };
  // A negative difference gets a day added: 20 - 86390 + 86400 is 30 seconds, and 35999 - 36000 +
  // 86400 is 86399, or 23:59:59.
  const Case cases[] = {
      {{23, 59, 50, 0}, {0, 0, 20, 0}, "00:00:30"},  // midnight passed
      {{10, 0, 0, 0}, {9, 59, 59, 0}, "23:59:59"},   // a day less a second
  };
  for (const Case& c : cases) {
    RemoveAll();
    WindowUp = false;
    // SetUp does not run between the cases, so the start time of the first case would otherwise
    // carry over into the second.
    ClockStarted = false;
    ASSERT_EQ(OpenStatusWindow(), 0);
    FakeTime = c.Start;
    TickClock();
    FakeTime = c.Now;
    Ticks(TicksPerClockLook);
    EXPECT_EQ(ScreenRowText(WinTop + 14, WinLeft + 25, WinLeft + 32), c.Shown) << c.Shown;
    EXPECT_EQ(ElapsedText(), c.Shown) << c.Shown;
  }
}

TEST_F(StatusWindowTest, AnEmptyTimePictureLeavesTheBorderBetweenTheBrackets) {
  TimePicture = "";
  ASSERT_EQ(OpenStatusWindow(), 0);
  FakeTime = {1, 2, 3, 0};
  TickClock();
  FakeTime = {2, 2, 3, 0};
  TickClock();
  // No time text is drawn over the border, but the brackets still are, so the eight cells between
  // them keep the frame's bars and attribute.
  EXPECT_EQ(ScreenRowText(WinTop + 14, WinLeft + 24, WinLeft + 33),
            "\xB5" + Repeat(0xCD, 8) + "\xC6")
      << "brackets around the plain border";
  EXPECT_EQ(Attrs(WinTop + 14, WinLeft + 25, WinLeft + 32), Repeat(kFrame, 8)) << "border attr";
  EXPECT_EQ(ElapsedText(), "") << "elapsed text empty";
}

TEST_F(StatusWindowTest, TheTimeOfDayIsReadOnlyEveryFewTicks) {
  ASSERT_EQ(OpenStatusWindow(), 0);
  // Stops the fake tick count from moving by itself, so that the 49 and 50 ms steps below are
  // exact.
  FakeTickStep = 0;
  FakeTime = {8, 0, 0, 0};
  TickClock();
  FakeTime = {8, 0, 9, 0};
  auto clock = [] { return ScreenRowText(WinTop + 14, WinLeft + 25, WinLeft + 32); };
  // Far more time than needed has passed, so only the number of calls can hold the clock back in
  // the next check.
  FakeTicks += 1000;
  Ticks(TicksPerClockLook - 1);
  EXPECT_EQ(clock(), "00:00:00") << "between looks at the coarse clock";
  TickClock();
  EXPECT_EQ(clock(), "00:00:09") << "at the next look";
  EXPECT_EQ(FakeTermLog.back(), "refresh") << "the terminal catches up at each look";
  FakeTime = {8, 0, 10, 0};
  // A look alone is not enough: the coarse clock must also have moved 50 ms since the last
  // reading. The 49 ms and the 1 ms added later make up exactly that.
  FakeTicks += 49;
  Ticks(TicksPerClockLook);
  EXPECT_EQ(clock(), "00:00:09") << "49 ms later: not yet";
  FakeTicks += 1;
  Ticks(TicksPerClockLook);
  EXPECT_EQ(clock(), "00:00:10") << "50 ms later: the new time";
}

TEST_F(StatusWindowTest, TheTopBorderDependsOnTheScreenHeight) {
  struct Case {
    int Cols, Rows, Left, Top;
  };
  // The left border is (columns - 58) / 2 + 1. The top comes out as if the window were 16 rows
  // high, one more than it is: (25 - 16) / 2 + 1 is 5 and (43 - 16) / 2 + 1 is 14, with the halves
  // rounded down.
  const Case cases[] = {
      {80, 25, 12, 5}, {80, 43, 12, 14}, {80, 50, 12, 18}, {80, 66, 12, 26}, {132, 60, 38, 23}};
  for (const Case& c : cases) {
    RemoveAll();
    ScreenInit(c.Cols, 25);
    ScreenSetRows(c.Rows);
    ASSERT_EQ(OpenStatusWindow(), 0);
    EXPECT_EQ(WinLeft, c.Left) << c.Cols << "x" << c.Rows;
    EXPECT_EQ(WinTop, c.Top) << c.Cols << "x" << c.Rows;
    EXPECT_EQ(ScreenAt(c.Top, c.Left).Char, 0xC9) << "corner on " << c.Rows << " rows";
    EXPECT_EQ(ScreenAt(c.Top + 14, c.Left + 57).Char, 0xBC) << "corner on " << c.Rows << " rows";
  }
}

// The virtual screen places the window as ever; the terminal is told to keep it in view, or
// given up when it cannot show all of it.
TEST_F(StatusWindowTest, TheTerminalShowsTheWholeWindowOrNone) {
  struct Case {
    const char* Label;
    int Cols, Rows, ScreenRows;
    bool Headless;
    FakeBox View;
  };
  // The terminal must hold the 58x15 frame, and 58x15 itself is enough. The box kept in view is
  // one row taller: rows 5 to 20, while the frame ends on row 19. It is the same whether or not
  // the terminal can show it.
  const Case cases[] = {
      {"80x25", 80, 25, 25, false, {12, 5, 69, 20}},
      {"-g on 25 rows", 80, 25, 66, false, {12, 26, 69, 41}},
      {"just big enough", 58, 15, 25, false, {12, 5, 69, 20}},
      {"40x12", 40, 12, 25, true, {12, 5, 69, 20}},
      {"one column short", 57, 25, 25, true, {12, 5, 69, 20}},
      {"one row short", 80, 14, 25, true, {12, 5, 69, 20}},
  };
  for (const Case& c : cases) {
    RemoveAll();
    FakeTerminalReset();
    // The message is compared whole, so the line from one headless case must not be left for the
    // next.
    FakeStdErr.clear();
    (void)BindStdHandle(StdErr, 2);
    FakeTermHeadless = false;
    FakeTermCols = c.Cols;
    FakeTermRows = c.Rows;
    ScreenInit(80, 25);
    ScreenSetRows(c.ScreenRows);
    ASSERT_EQ(OpenStatusWindow(), 0);
    EXPECT_EQ(ScreenAt(WinTop, WinLeft).Char, 0xC9) << c.Label << ": drawn on the screen";
    EXPECT_EQ(FakeTermHeadless, c.Headless) << c.Label;
    EXPECT_EQ(FakeStdErr, c.Headless ? "Terminal smaller than 58x15: no status window\n" : "")
        << c.Label;
    EXPECT_EQ(FakeTermLog.front(), c.Headless ? "headless" : "alternate on") << c.Label;
    const FakeBox& view = FakeTermView;
    // Compared as vectors so that a mismatch prints all four edges.
    EXPECT_EQ((std::vector<int>{view.Left, view.Top, view.Right, view.Bottom}),
              (std::vector<int>{c.View.Left, c.View.Top, c.View.Right, c.View.Bottom}))
        << c.Label << ": the box kept in view, centred as the window is";
  }
}

TEST_F(StatusWindowTest, CentringNeverGoesBelowOne) {
  struct Case {
    int Size, Column, Row;
  };
  // The position is (80 - size) / 2 + 1 for columns and (25 - size) / 2 + 1 for rows, held at 1
  // when the size is too large: 16 gives 33 and 5, while 200 would give -59 and becomes 1.
  const Case cases[] = {{58, 12, 1}, {16, 33, 5}, {80, 1, 1}, {81, 1, 1}, {200, 1, 1}, {0, 41, 13}};
  for (const Case& c : cases) {
    EXPECT_EQ(CentreColumn(c.Size), c.Column) << "column for " << c.Size;
    EXPECT_EQ(CentreRow(c.Size), c.Row) << "row for " << c.Size;
  }
}

TEST_F(StatusWindowTest, ClockBracketsFrameAField) {
  // The field is columns 10 to 13 and stays blank; the brackets go just outside it, at 9 and 14.
  DrawClockBrackets(3, 10, 4);
  EXPECT_EQ(ScreenRowText(3, 9, 14), "\xB5    \xC6") << "brackets at column-1 and column+width";
  EXPECT_EQ(ScreenAt(3, 9).Attr, kFrame) << "left bracket attr";
  EXPECT_EQ(ScreenAt(3, 14).Attr, kFrame) << "right bracket attr";
}

TEST_F(StatusWindowTest, AWindowThatCannotBeMadeIsSystemErrorOne) {
  // Set directly because ScreenInit would raise the width to 80. The next SetUp calls ScreenInit,
  // which puts it right again.
  ScreenCols = 50;  // a screen too narrow for the window
  EXPECT_EQ(OpenStatusWindow(), 1);
  EXPECT_FALSE(WindowUp);
}

}  // namespace
