// The rehearsal of a listing over the in-memory host: what it shows, that it writes nothing, and
// that it tells exactly what the run then does.
#include "listing/rehearsal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display/problem_lines.h"
#include "display/status_window.h"
#include "fakes/fake_dos.h"
#include "listing/apply_diff.h"
#include "listing/rewrite.h"
#include "listing/space_counter.h"
#include "listing/swap_group.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

class RehearsalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    // One area at a time, each swapped in before the next is read: the group's own tests
    // take bigger groups.
    InitSwapGroup();
    SwapGroupAreasMax = 1;
    IoChecking = true;
    (void)BindStdHandle(StdOut, 1);
    (void)BindStdHandle(StdErr, 2);
    InitProblemLines();
    WindowUp = false;
    EntriesSpaced = 0;
    ListingsChanged = 0;
    RunSettings = RunSettingsRec{};
    RunSettings.DryRun = true;
  }

  // The logged operations that would change a file or take a lock; the console's writes are
  // the rehearsal's output.
  static std::vector<std::string> Changes() {
    static const char* const kOps[] = {"open-own ", "create",  "write ", "truncate ", "sync",
                                       "delete ",   "rename ", "link ",  "replace ",  "lock "};
    std::vector<std::string> changes;
    for (const std::string& entry : FakeLog) {
      if (entry == "write STDOUT" || entry == "write STDERR") continue;
      for (const char* op : kOps) {
        if (entry.rfind(op, 0) == 0) changes.push_back(entry);
      }
    }
    return changes;
  }
};

// Copies the data by name, so a snapshot taken before a call stays as it was while the fake files
// change. File kinds and the read-only mark are not part of it.
std::map<std::string, std::string> Contents() {
  std::map<std::string, std::string> contents;
  for (const auto& [key, file] : FakeFiles) contents[key] = file.Data;
  return contents;
}

// The rehearsal's section for dir's listing, then what the run writes, from the same listing.
struct Rehearsed {
  std::string Diff;
  std::int32_t Spaced = 0;
  std::string Written;
  std::int32_t RunSpaced = 0;
};

Rehearsed RehearseThenRun(const std::string& dir, const std::string& listing) {
  FakeFiles[FakeKey(dir + "FILES.BBS")].Data = listing;
  Rehearsed rehearsed;
  RehearseListing(FakeOpenArea(dir));
  rehearsed.Diff = FakeStdOut;
  rehearsed.Spaced = EntriesSpaced;
  RunSettings.DryRun = false;
  EntriesSpaced = 0;
  RewriteListing(FakeOpenArea(dir));
  rehearsed.Written = FakeFiles[FakeKey(dir + "FILES.BBS")].Data;
  rehearsed.RunSpaced = EntriesSpaced;
  RunSettings.DryRun = true;
  return rehearsed;
}

// Each kind of change the run makes, as `diff -u` shows it between the listing and the run's.
TEST_F(RehearsalTest, ShowsEveryByteTheRunWouldChangeAsAUnifiedDiff) {
  struct Case {
    const char* Label;
    std::string Listing;
    std::string Hunks;  // after the headers; empty: no section at all
    std::int32_t Spaced;
  };
  const Case cases[] = {
      {"a counter spaced, among lines that stay",
       "H\r\nTOOLS.ZIP     [ 5]Tools\r\n  [ 5] continuation stays\r\nOK.ZIP        [3] fine\r\n",
       "@@ -1,4 +1,4 @@\n"
       " H\r\n"
       "-TOOLS.ZIP     [ 5]Tools\r\n"
       "+TOOLS.ZIP     [5] Tools\r\n"
       "   [ 5] continuation stays\r\n"
       " OK.ZIP        [3] fine\r\n",
       1},
      {"LF line ends gain their CR", "A\nB\r\n",
       "@@ -1,2 +1,2 @@\n"
       "-A\n"
       "+A\r\n"
       " B\r\n",
       0},
      {"a listing in bare CRs is one line to patch", "A.ZIP         [ 1]a\rB\r",
       "@@ -1 +1,2 @@\n"
       "-A.ZIP         [ 1]a\rB\r\n"
       "\\ No newline at end of file\n"
       "+A.ZIP         [1] a\r\n"
       "+B\r\n",
       1},
      {"a last line without its line end", "A\r\nB",
       "@@ -1,2 +1,2 @@\n"
       " A\r\n"
       "-B\n"
       "\\ No newline at end of file\n"
       "+B\r\n",
       0},
      {"a Ctrl-Z drops its own line's rest and every line after it",
       "A\r\nB.ZIP         [ 1]b\x1A junk\r\nC.ZIP         [ 2]c\r\n",
       "@@ -1,3 +1,2 @@\n"
       " A\r\n"
       "-B.ZIP         [ 1]b\x1A junk\r\n"
       "-C.ZIP         [ 2]c\r\n"
       "+B.ZIP         [1] b\r\n",
       1},
      {"a Ctrl-Z after the last line end", "A\r\n\x1A",
       "@@ -1,2 +1 @@\n"
       " A\r\n"
       "-\x1A\n"
       "\\ No newline at end of file\n",
       0},
      {"empty lines, in each line end", "\r\n\n\r",
       "@@ -1,3 +1,3 @@\n \r\n-\n-\r\n\\ No newline at end of file\n+\r\n+\r\n", 0},
      {"code page 437 bytes go as they are", "\x8E.ZIP         [ 1]\xC9\xCD\r\n",
       "@@ -1 +1 @@\n"
       "-\x8E.ZIP         [ 1]\xC9\xCD\r\n"
       "+\x8E.ZIP         [1] \xC9\xCD\r\n",
       1},
      {"every counter spaced and every line end CR LF", "A.ZIP         [1] a\r\n", "", 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Rehearsed got = RehearseThenRun("A\\", c.Listing);
    std::string expected = c.Hunks.empty() ? "" : "--- A/FILES.BBS\n+++ A/FILES.BBS\n" + c.Hunks;
    EXPECT_EQ(got.Diff, expected) << c.Label;
    EXPECT_EQ(got.Spaced, c.Spaced) << c.Label;
    EXPECT_EQ(got.RunSpaced, c.Spaced) << c.Label;
    EXPECT_EQ(ListingsChanged, c.Hunks.empty() ? 0 : 1) << c.Label;
  }
}

// Hunks stand apart as `diff -u` makes them: three lines of context, and two changes with six
// lines or fewer between them in one hunk.
TEST_F(RehearsalTest, HunksHaveThreeLinesOfContext) {
  std::string listing;
  for (int i = 1; i <= 20; ++i) {
    bool changes = i == 2 || i == 9 || i == 17;
    listing += "L" + std::to_string(100 + i) + (changes ? "\n" : "\r\n");
  }
  Rehearsed got = RehearseThenRun("", listing);
  std::string hunks;
  for (const std::string& line : PatchLines(got.Diff)) {
    if (line.rfind("@@", 0) == 0) hunks += line;
  }
  EXPECT_EQ(hunks, "@@ -1,12 +1,12 @@\n@@ -14,7 +14,7 @@\n");
}

TEST_F(RehearsalTest, AnAreaThatWouldNotChangeShowsNoLines) {
  struct Case {
    const char* Label;
    std::map<std::string, FakeFile> Files;
    bool InUse;
    std::string Err;
  };
  FakeFile directory;
  directory.Kind = DosEntry::Directory;
  FakeFile fifo;
  fifo.Kind = DosEntry::Other;
  FakeFile read_only{"", true};
  const std::string spaced = "A.ZIP         [1] a\r\n";
  const std::string unspaced = "A.ZIP         [ 1]a\r\n";
  const Case cases[] = {
      {"every counter spaced", {{"A\\FILES.BBS", {spaced}}}, false, ""},
      {"continuation lines alone", {{"A\\FILES.BBS", {" [ 1]x\r\n [ 2]y\r\n"}}}, false, ""},
      {"no listing", {}, false, "A\\FILES.BBS not found\n"},
      {"a directory as the work file",
       {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", directory}},
       false,
       "A\\FILES.$$$ is a directory: the area is left as it is\n"},
      {"a FIFO as the work file",
       {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", fifo}},
       false,
       "A\\FILES.$$$ is not a regular file: the area is left as it is\n"},
      {"a read-only work file",
       {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", read_only}},
       false,
       "A\\FILES.$$$ is a read-only file: the area is left as it is\n"},
      {"another run at work in the area",
       {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", {"being written"}}},
       true,
       "A\\FILES.BBS is in use by another run\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    FakeFiles = c.Files;
    if (c.InUse) FakeWorkFilesInUse.insert("A\\FILES.$$$");
    RehearseListing(FakeOpenArea("A\\"));
    EXPECT_EQ(FakeStdOut, "") << c.Label;
    EXPECT_EQ(FakeStdErr, c.Err) << c.Label;
    EXPECT_EQ(EntriesSpaced, 0) << c.Label;
    EXPECT_EQ(ListingsChanged, 0) << c.Label;
    EXPECT_EQ(Changes(), std::vector<std::string>{}) << c.Label;
  }
  // One left by a killed run is the run's to replace: the area shows its section.
  SetUp();
  FakeFiles = {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", {"half a listing"}}};
  RehearseListing(FakeOpenArea("A\\"));
  EXPECT_EQ(FakeStdOut.rfind("--- A/FILES.BBS\n", 0), 0u) << FakeStdOut;
  EXPECT_EQ(Changes(), std::vector<std::string>{});
}

std::string RepeatedLine(const std::string& line, int count) {
  std::string text;
  text.reserve(line.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Whatever the listing, the diff applied to it gives the run's listing byte for byte, and the
// rehearsal counts as many counters as the run spaces. It writes nothing meanwhile.
TEST_F(RehearsalTest, TheDiffAppliedGivesTheRunsListing) {
  std::string many;
  for (int i = 0; i < 3000; ++i) {
    const char* ends[] = {"\r\n", "\n", "\r"};
    many += "F" + std::to_string(10000 + i) + ".ZIP    [" + (i % 3 == 0 ? " " : "") +
            std::to_string(i % 40) + "]" + (i % 5 == 0 ? " " : "") + "file" +
            (i % 17 == 0 ? ends[i % 3] : "\r\n");
  }
  const std::string wide(TextBufferSize + 5000, 'd');
  const std::string head_wide(CounterHead - 20, 'h');
  const std::vector<std::string> listings = {
      "TOOLS.ZIP     [ 5]Tools\r\n  [ 5] more\r\nOK.ZIP        [1] ok\r\n",
      "GAME.ZIP      [1 2 ]Game\nREADME\n\nEND.ZIP       [0]",
      "CR.ZIP        [ 3]cr\rNEXT.ZIP      [4]next\r",
      "\n\n\r\r\n\x1A\n\r\n",
      // Past the reader's buffer, in one line and over many; a counter at the head's end.
      "LONG.ZIP      [ 3]" + wide + "\r\nB.ZIP         [ 1]b\r\n",
      "LONG.ZIP      [3] " + wide + "\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI.ZIP         [ 1]\n",
      "LONG.ZIP      [3]" + wide + "\rX\r" + wide + "\n",
      "A" + head_wide + "[ 1]" + wide + "\r\n" + wide + "\x1A" + wide,
      std::string(TextBufferSize - 1, 'x') + "\r\nA.ZIP         [ 1]a\r\n" +
          std::string(TextBufferSize / 2 - 2, 'y') + "\r\n" + std::string(TextBufferSize / 2, 'z'),
      many,
      many + "\x1A" + many,
      // One hunk of more records than the scan keeps the changes of: past them each record is
      // looked at again, and the long ones told by the scan.
      RepeatedLine("L\n", (1 << 20) + 10) + "LONG.ZIP      [ 3]" + wide + "\r\n" + wide +
          "\r\nY\nZ.ZIP         [ 1]z\x1A" + wide,
  };
  for (std::size_t n = 0; n < listings.size(); ++n) {
    SetUp();
    FakeFiles["AREA\\FILES.BBS"].Data = listings[n];
    const auto before = Contents();
    RehearseListing(FakeOpenArea("AREA\\"));
    EXPECT_EQ(Contents(), before) << "listing " << n;
    EXPECT_EQ(Changes(), std::vector<std::string>{}) << "listing " << n;
    SetUp();
    Rehearsed got = RehearseThenRun("AREA\\", listings[n]);
    EXPECT_EQ(got.Spaced, got.RunSpaced) << "listing " << n;
    std::string patched, why;
    ASSERT_TRUE(ApplyDiff(listings[n], got.Diff, patched, why))
        << "listing " << n << ": " << why << "\n"
        << got.Diff.substr(0, 2000);
    EXPECT_TRUE(patched == got.Written) << "listing " << n << "\n" << got.Diff.substr(0, 2000);
  }
}

TEST_F(RehearsalTest, ALineThatCannotBeReadEndsItAsItWouldEndTheRun) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeFailOn("read", "FILES.BBS", DosReadFault);
        RehearseListing(FakeOpenArea(""));
      },
      ::testing::ExitedWithCode(DosReadFault), "");
}

}  // namespace
