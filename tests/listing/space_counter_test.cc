#include "listing/space_counter.h"

#include <gtest/gtest.h>

#include "listing/plain_counter_rule.h"

namespace {

struct Case {
  const char* Read;
  const char* Written;  // nullptr: unchanged
};

TEST(SpaceCounterTest, SpacesTheFirstCounterAndCountsEachChangedLineOnce) {
  const Case cases[] = {
      {"TOOLS1.ZIP   [ 5]Shareware tools", "TOOLS1.ZIP   [5] Shareware tools"},
      {"TOOLS1.ZIP   [12] Shareware", nullptr},
      {"TOOLS1.ZIP   [  7]Text", "TOOLS1.ZIP   [7] Text"},
      {"GAME.ZIP     [ 1 2 ]   Game", "GAME.ZIP     [12]   Game"},
      {"FILE.ZIP     [10 ] Nice game", "FILE.ZIP     [10] Nice game"},
      {"TOOLS1.ZIP  [5]Shareware", "TOOLS1.ZIP  [5] Shareware"},
      {"AB.ZIP [3] Short name", nullptr},   // ']' at column 10
      {"TOOLS1.ZIP[5]Shareware", nullptr},  // ']' at column 13, the last one left alone
      {"TOOLS1.ZIP [5]Shareware", "TOOLS1.ZIP [5] Shareware"},  // ']' at column 14, the first
      {"TOOLS1.ZIP   [ 5]", nullptr},                           // ']' is the last character
      {"TOOLS1.ZIP   12] Text", nullptr},                       // no '[' before the ']'
      {"README.TXT   7] see [my notes", "README.TXT   7] see [my notes"},  // '[' after ']'
      {"-- Utilities [DOS and OS/2] --", "-- Utilities [DOSandOS/2] --"},
      {"", nullptr},
      {"APPLE2.ZIP    Apple ][ stuff", "APPLE2.ZIP    Apple ] [ stuff"},  // not a counter
      {"\tTAB.ZIP     [ 3]x", "\tTAB.ZIP     [3] x"},
  };
  for (const Case& c : cases) {
    std::string line = c.Read;
    EntriesSpaced = 0;
    bool changed = SpaceCounter(line);
    std::string expected = c.Written != nullptr ? c.Written : c.Read;
    EXPECT_EQ(line, expected) << c.Read;
    EXPECT_EQ(changed, line != c.Read) << c.Read;
    EXPECT_EQ(EntriesSpaced, changed ? 1 : 0) << c.Read;
  }
}

TEST(SpaceCounterTest, LooksAtTheWholeLineHoweverLong) {
  // 255 characters with the ']' before the last: the blank makes 256, none is lost.
  std::string line = std::string(13, 'A') + "]" + std::string(241, 'x');
  ASSERT_EQ(line.size(), 255u);
  EXPECT_TRUE(SpaceCounter(line));
  EXPECT_EQ(line, std::string(13, 'A') + "] " + std::string(241, 'x'));

  // A counter far beyond column 255 is still found.
  std::string far = std::string(300, 'a') + "[ 1]b";
  EXPECT_TRUE(SpaceCounter(far));
  EXPECT_EQ(far, std::string(300, 'a') + "[1] b");
}

TEST(SpaceCounterTest, AgreesWithThePlainRuleWhereverTheBracketsFall) {
  // Lines short and long, brackets and blanks on either side of the 16th and 32nd bytes,
  // where the searches change their step.
  for (std::size_t size : {14u, 15u, 31u, 32u, 33u, 47u, 64u, 80u}) {
    for (std::size_t close = 0; close < size; ++close) {
      for (std::size_t open : {std::size_t{0}, close / 2, close - (close > 0), close + 1}) {
        for (int blanks = 0; blanks < 16; ++blanks) {  // around '[' and ']'
          std::string line(size, 'x');
          if ((blanks & 8) && open > 0 && open <= size) line[open - 1] = ' ';
          if (open < size) line[open] = '[';
          if ((blanks & 1) && open + 1 < size) line[open + 1] = ' ';
          if ((blanks & 2) && close > 0) line[close - 1] = ' ';
          if ((blanks & 4) && close + 1 < size) line[close + 1] = ' ';
          line[close] = ']';
          std::string spaced = line;
          SpaceCounter(spaced);
          ASSERT_EQ(spaced, PlainSpaceCounter(line)) << line;
        }
      }
    }
  }
}

TEST(SpaceCounterTest, LooksForTheCounterInTheHeadOnly) {
  // The first ']' on either side of the head's end, last or not, with or without a blank
  // after it; '[ ' at column 15, so that every counter the rule takes changes.
  constexpr std::size_t kHead = CounterHead;
  for (std::size_t close : {kHead - 2, kHead - 1, kHead, kHead + 1}) {
    for (std::size_t size : {close + 1, close + 2, kHead + 50, 3 * kHead}) {
      for (char after : {'x', ' '}) {
        std::string line(size, 'x');
        line[14] = '[';
        line[15] = ' ';
        line[close] = ']';
        if (close + 1 < size) line[close + 1] = after;
        std::string label = "']' at " + std::to_string(close) + " of " + std::to_string(size) +
                            (after == ' ' ? ", blank after" : "");
        std::string spaced = line;
        EXPECT_EQ(SpaceCounter(spaced), close < kHead && close + 1 < size) << label;
        ASSERT_EQ(spaced, PlainSpaceCounter(line)) << label;
        // A first piece that holds the head and more gives the same line, the rest after it.
        for (std::size_t piece : {kHead + 1, kHead + 2}) {
          if (piece >= size) continue;
          std::string_view view(line.data(), piece);
          SpacedLine parts;
          std::string joined = line;
          if (SpaceCounter(view, parts)) {
            joined = std::string(parts.Head) + std::string(parts.Middle) + std::string(parts.Tail) +
                     line.substr(piece);
          }
          EXPECT_EQ(joined, spaced) << label << ", first piece of " << piece;
        }
      }
    }
  }
}

TEST(SpaceCounterTest, SecondPassChangesNothing) {
  std::string line = "GAME.ZIP     [ 1 2 ]Game";
  EXPECT_TRUE(SpaceCounter(line));
  EXPECT_FALSE(SpaceCounter(line));
}

}  // namespace
