/*
 * Checks the buffered listing walk against a slow reference that holds the whole listing in a
 * string. One test spells out its expected text; the others build listings and pass them to
 * ExpectSameWalk, which runs PlainWalk once and then WalkedListing under several read limits. Both
 * the text written and the count of spaced entries must match, so a result that depends on where a
 * read stops shows up as a difference.
 */
#include "listing/line_walk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fakes/fake_dos.h"
#include "listing/plain_line_walk.h"
#include "listing/space_counter.h"
#include "listing/walked_listing.h"
#include "platform/text_file.h"

namespace {

class LineWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    IoChecking = true;
  }

  // The walk writes what the rules make of data, read in whole buffers and in reads that end
  // anywhere (reads of a byte make a long line cost a copy of it per byte: not for those).
  static void ExpectSameWalk(const std::string& data, const std::string& label,
                             bool short_reads = true) {
    auto plain = PlainWalk(data);
    std::vector<std::size_t> limits = {0, 1000, TextBufferSize - 1};
    if (short_reads) limits.insert(limits.end(), {1, 63});
    for (std::size_t limit : limits) {
      auto walked = WalkedListing(data, limit);
      // A mismatch returns from this helper only, so the caller's loop still goes on to its next
      // listing.
      ASSERT_EQ(walked.first, plain.first) << label << ", reads of " << limit;
      ASSERT_EQ(walked.second, plain.second) << label << ", reads of " << limit;
    }
  }
};

TEST_F(LineWalkTest, SpacesEachLineAndEndsItInCrLf) {
  auto walked = WalkedListing(
      "TOOLS.ZIP     [ 5]Tools\r\n"
      "  [ 5] continuation stays\n"
      "GAME.ZIP      [1 2 ] Game\r"
      "OK.ZIP        [3] fine\r\n"
      "\r\n"
      "LAST.ZIP      [ 7]no end\x1A"
      "after the end\r\n");
  EXPECT_EQ(walked.first,
            "TOOLS.ZIP     [5] Tools\r\n"
            "  [ 5] continuation stays\r\n"
            "GAME.ZIP      [12] Game\r\n"
            "OK.ZIP        [3] fine\r\n"
            "\r\n"
            "LAST.ZIP      [7] no end\r\n");
  // TOOLS, GAME and LAST change; the OK line already has its final form, and continuation and
  // empty lines are not counted.
  EXPECT_EQ(walked.second, 3);
}

TEST_F(LineWalkTest, AgreesWithThePlainWalkWhereverTheBracketsAndLineEndsFall) {
  // Every line shape of the counter rule's grid, each line starting at another offset and
  // ending in another line end.
  std::string data;
  const char* ends[] = {"\r\n", "\n", "\r"};
  int count = 0;
  for (std::size_t size : {14u, 15u, 31u, 63u, 64u, 65u, 80u, 130u}) {
    for (std::size_t close = 0; close < size; close += 1 + close / 8) {
      // The subtraction is guarded because close is unsigned and starts at 0; close + 1 puts the
      // '[' after the ']'.
      for (std::size_t open : {std::size_t{0}, close / 2, close - (close > 0), close + 1}) {
        for (int blanks = 0; blanks < 8; ++blanks) {
          std::string line(size, 'x');
          if (open < size) line[open] = '[';
          if ((blanks & 1) && open + 1 < size) line[open + 1] = ' ';
          if ((blanks & 2) && close > 0) line[close - 1] = ' ';
          if ((blanks & 4) && close + 1 < size) line[close + 1] = ' ';
          // Written after the blanks, so the ']' survives when one lands on its place, as when
          // open is close - 1 and bit 1 is set.
          line[close] = ']';
          if (count % 17 == 0) line[0] = ' ';
          data += line + ends[count++ % 3];
        }
      }
    }
  }
  ExpectSameWalk(data, "grid");
}

TEST_F(LineWalkTest, LinesLongerThanTheBufferAreSpacedByTheirHeadAndCopiedWhole) {
  constexpr std::size_t kBuffer = TextBufferSize;
  auto long_line = [](std::size_t size, std::size_t close) {
    // The literal is 18 bytes, so size must be at least 18 and the line comes out exactly that
    // long.
    std::string line = "BIG.ZIP       [ 1 " + std::string(size - 18, 'x');
    line[close] = ']';
    return line;
  };
  // In the fourth case 20 bytes precede a line of kBuffer - 21, which puts its CR at offset
  // kBuffer - 1 and its LF at kBuffer.
  const std::string cases[] = {
      long_line(3 * kBuffer, 20) + "\r\nNEXT.ZIP      [ 2]n\r\n",
      long_line(2 * kBuffer, CounterHead - 1) + "\r\n",
      long_line(2 * kBuffer, CounterHead) + "\n",
      "A.ZIP         [1]a\r\n" + long_line(kBuffer - 21, 30) + "\r\nB.ZIP         [ 2]\r\n",
      std::string(kBuffer - 1, 'y') + "\r\nZ.ZIP         [ 3]z\r\n",
      std::string(kBuffer, 'y') + "\r\n",
      long_line(2 * kBuffer + 5, 40),  // no line end at all
      "  " + long_line(2 * kBuffer, 30) + "\r\n",
  };
  int index = 0;
  for (const std::string& data : cases) {
    ExpectSameWalk(data, "case " + std::to_string(index++), false);
  }
}

TEST_F(LineWalkTest, AgreesWithThePlainWalkOnRandomListings) {
  // Listing bytes, line ends and Ctrl-Z at random, lines of every length around the blocks.
  std::mt19937 random(7);
  // The literal is split because the 'a' would otherwise be read as another hex digit of \x1A.
  const char alphabet[] =
      "[] \r\n\x1A"
      "abc.ZIP";
  for (int round = 0; round < 300; ++round) {
    std::string data;
    std::size_t size = random() % (round % 10 == 0 ? 3 * TextBufferSize : 2000);
    for (std::size_t i = 0; i < size; ++i) {
      std::size_t pick = random() % 100;
      // Indexes 6 to 12 are the name bytes. Modulo 5 stops short of Ctrl-Z at index 5, so only
      // every third round can end its text early.
      data += pick < 70 ? alphabet[6 + pick % 7] : alphabet[pick % (round % 3 == 0 ? 6 : 5)];
    }
    ExpectSameWalk(data, "round " + std::to_string(round));
  }
}

}  // namespace
