// Toolkit start: the video mode the terminal stands for, and the screen size.
#include "display/toolkit.h"

#include <gtest/gtest.h>

#include "display/screen.h"
#include "display/video.h"
#include "fakes/fake_dos.h"
#include "fakes/fake_terminal.h"

namespace {

// The globals start with wrong values so that a pass proves ToolkitInit set them itself. NO_COLOR
// counts by having text, not by what it says: "no" gives mode 7, while "" leaves 256 colours at
// mode 3.
TEST(ToolkitTest, ColourTextUnlessNoColourOrTooFewColours) {
  struct Case {
    const char* label;
    int colours;
    const char* no_colour;  // nullptr: unset
    int mode;
  } cases[] = {
      {"256 colours", 256, nullptr, 3}, {"8 colours", 8, nullptr, 3},
      {"2 colours", 2, nullptr, 7},     {"no colours", 0, nullptr, 7},
      {"NO_COLOR set", 256, "1", 7},    {"NO_COLOR any text", 256, "no", 7},
      {"NO_COLOR empty", 256, "", 3},   {"NO_COLOR on 2 colours", 2, "1", 7},
  };
  for (const Case& c : cases) {
    FakeReset();
    FakeTerminalReset();
    FakeTermColours = c.colours;
    // An empty string is still stored here, which keeps "set but empty" apart from "unset".
    if (c.no_colour != nullptr) FakeEnv["NO_COLOR"] = c.no_colour;
    // Neither this value nor the 3 below is an expected result.
    CurrentVideoMode = 0x0101;
    HerculesType = 3;
    ToolkitInit();
    EXPECT_EQ(CurrentVideoMode, c.mode) << c.label;
    EXPECT_EQ(HerculesType, 0) << c.label;
    EXPECT_EQ(ScreenCols, 80) << c.label;
    EXPECT_EQ(ScreenRows, 25) << c.label;
  }
}

}  // namespace
