// Colour schemes and their attributes, the text mode of a run and the cursor shapes.
#include "display/display_mode.h"

#include <gtest/gtest.h>

#include "display/screen.h"
#include "display/video.h"
#include "options/program_options.h"

namespace {

// The display settings are globals that outlive a test, so they are set to known values both
// before and after each one. Reset is static and complete in itself, which lets the table tests
// call it for every row.
class DisplayModeTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    RunSettings = RunSettingsRec{};
    CurrentVideoMode = 3;
    HerculesType = 0;
    SavedVideoMode = 3;
    VideoModeChanged = false;
    FrameAttr = 0x06;
    HeaderAttr = 0x0E;
    WindowAttr = 0x02;
    NewLineAttr = 0x03;
    OldLineAttr = 0x07;
    // Also blanks the screen, so a mark written by an earlier table row cannot be taken for one
    // that survived a mode switch.
    ScreenInit(80, 25);
  }
};

// Runs the start-up steps in their order: the rule picks a scheme from mode and card, an option
// may replace it, ApplyColourScheme and ChooseLineAttrs then turn the scheme into attributes.
TEST_F(DisplayModeTest, TheSchemeFollowsTheDisplayUnlessAnOptionSaysOtherwise) {
  // -1, because 0 is a scheme of its own.
  constexpr int kNoOption = -1;
  struct Case {
    std::uint16_t Mode;
    int Hercules;
    int Option;  // the scheme the options set after the rule
    int Scheme;
    std::uint8_t Frame, Header, Window, NewLine, OldLine;
  };
  const Case cases[] = {
      {3, 0, kNoOption, 2, 0x1F, 0x1E, 0x1A, 0x1B, 0x1F},  // colour text
      {7, 0, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // monochrome text
      {7, 1, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // Hercules graphics card
      {7, 2, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // Graphics Card Plus
      {7, 3, kNoOption, 2, 0x1F, 0x1E, 0x1A, 0x1B, 0x1F},  // InColor card: colour
      {7, 3, 1, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},          // InColor with M
      {7, 3, 0, 0, 0x06, 0x0E, 0x02, 0x03, 0x07},          // InColor with D
      {0, 0, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // 40-column black and white
      {2, 0, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // 80-column black and white
      {5, 0, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // black-and-white graphics
      {6, 0, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},
      {15, 0, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},      // monochrome graphics
      {0x0107, 0, kNoOption, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // 8x8 font: the low byte counts
      {1, 0, kNoOption, 2, 0x1F, 0x1E, 0x1A, 0x1B, 0x1F},       // 40-column colour
      {17, 0, kNoOption, 2, 0x1F, 0x1E, 0x1A, 0x1B, 0x1F},      // two colours, colour adapter
      {0x0103, 0, kNoOption, 2, 0x1F, 0x1E, 0x1A, 0x1B, 0x1F},
      {3, 0, 0, 0, 0x06, 0x0E, 0x02, 0x03, 0x07},  // D (or M and D): dim
      {3, 0, 1, 1, 0x07, 0x0F, 0x07, 0x07, 0x0F},  // M
  };
  for (const Case& c : cases) {
    Reset();
    CurrentVideoMode = c.Mode;
    HerculesType = c.Hercules;
    MonochromeRule();
    // Has to come after MonochromeRule, which would otherwise overwrite the option, and before
    // ApplyColourScheme, which reads the scheme. Mode 7 with card 3 and option 1 shows it: the
    // rule gives 2, the option makes it 1.
    if (c.Option != kNoOption) RunSettings.ColourScheme = static_cast<std::uint8_t>(c.Option);
    ApplyColourScheme();
    ChooseLineAttrs();
    std::string label = "mode " + std::to_string(c.Mode) + " hercules " +
                        std::to_string(c.Hercules) + " option " + std::to_string(c.Option);
    EXPECT_EQ(RunSettings.ColourScheme, c.Scheme) << label;
    EXPECT_EQ(FrameAttr, c.Frame) << label;
    EXPECT_EQ(HeaderAttr, c.Header) << label;
    EXPECT_EQ(WindowAttr, c.Window) << label;
    EXPECT_EQ(NewLineAttr, c.NewLine) << label;
    EXPECT_EQ(OldLineAttr, c.OldLine) << label;
  }
}

// Bit 7 of a text attribute is the blink bit, or a bright background where blinking is off, so a
// scheme that set it would look different from one display to the next.
TEST_F(DisplayModeTest, NoSchemeAttributeBlinks) {
  for (std::uint8_t scheme : {0, 1, 2}) {
    Reset();
    RunSettings.ColourScheme = scheme;
    ApplyColourScheme();
    ChooseLineAttrs();
    for (std::uint8_t attr : {FrameAttr, HeaderAttr, WindowAttr, NewLineAttr, OldLineAttr}) {
      EXPECT_EQ(attr & 0x80, 0) << "scheme " << int{scheme};
    }
  }
}

// SelectTextMode(false) picks the mode for the run and notes the one it found;
// SelectTextMode(true) brings that one back. A mode that is kept must leave both the screen and
// the changed flag alone.
TEST_F(DisplayModeTest, ForeignModesGiveWayToAn80ColumnTextModeAndComeBack) {
  struct Case {
    std::uint16_t Start;
    std::uint16_t During;  // the start mode when nothing changes
  };
  // The low byte decides the mode and the high byte is carried over: 0x0110 has low byte 16, which
  // gives 3, so the result is 0x0103. Modes 7 to 13 and 20 stay as they are.
  const Case cases[] = {
      {0, 2},           {1, 3},           {2, 2},   {3, 3},           {4, 3},   {5, 2},
      {6, 2},           {7, 7},           {8, 8},   {9, 9},           {10, 10}, {11, 11},
      {12, 12},         {13, 13},         {14, 3},  {15, 2},          {16, 3},  {17, 3},
      {18, 3},          {19, 3},          {20, 20}, {0x0110, 0x0103},  // the 8x8 font stays
      {0x0100, 0x0102}, {0x0103, 0x0103},
  };
  for (const Case& c : cases) {
    Reset();
    std::string label = "start mode " + std::to_string(c.Start);
    CurrentVideoMode = c.Start;
    // A mark on the screen: it survives if the mode is kept and is gone after a switch.
    PutText("x", 1, 1, 0x07);
    SelectTextMode(false);
    bool changed = c.During != c.Start;
    EXPECT_EQ(CurrentVideoMode, c.During) << label;
    EXPECT_EQ(VideoModeChanged, changed) << label;
    EXPECT_EQ(SavedVideoMode, c.Start) << label;
    EXPECT_EQ(ScreenRowText(1, 1, 1), changed ? " " : "x") << label << ": a switch clears";

    SelectTextMode(true);
    EXPECT_EQ(CurrentVideoMode, c.Start) << label << ": restored";
    // A mode that no row starts from. A restore after a switch must replace it with the start
    // mode, even the second time; without a switch it must stay, which shows that the restore does
    // not write the mode blindly.
    CurrentVideoMode = 0x0203;
    SelectTextMode(true);
    EXPECT_EQ(CurrentVideoMode, changed ? c.Start : 0x0203) << label << ": second restore";
  }
}

TEST_F(DisplayModeTest, TheCursorHasTheUnderlineOfTheModeOrNone) {
  struct Case {
    std::uint16_t Mode;
    int Start, End;
  };
  const Case cases[] = {
      {3, 6, 7}, {2, 6, 7}, {7, 11, 12}, {0x0103, 5, 7}, {0x0107, 5, 7},
  };
  for (const Case& c : cases) {
    CurrentVideoMode = c.Mode;
    // Hiding comes first in each row, so the shape checked after CursorNormal cannot be left over
    // from the row before.
    HideCursor();
    ASSERT_FALSE(CursorVisible) << "hidden";
    EXPECT_EQ(CursorStartLine, 0x20) << "hidden start line";
    EXPECT_EQ(CursorEndLine, 0) << "hidden end line";
    CursorNormal();
    EXPECT_TRUE(CursorVisible) << "mode " << c.Mode;
    EXPECT_EQ(CursorStartLine, c.Start) << "mode " << c.Mode;
    EXPECT_EQ(CursorEndLine, c.End) << "mode " << c.Mode;
  }
}

}  // namespace
