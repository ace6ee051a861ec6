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
#include "listing/rewrite.h"
#include "listing/space_counter.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

class RehearsalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    IoChecking = true;
    (void)BindStdHandle(StdOut, 1);
    (void)BindStdHandle(StdErr, 2);
    InitProblemLines();
    WindowUp = false;
    EntriesSpaced = 0;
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

std::map<std::string, std::string> Contents() {
  std::map<std::string, std::string> contents;
  for (const auto& [key, file] : FakeFiles) contents[key] = file.Data;
  return contents;
}

// The lines of a listing as the program reads them: CR LF, CR or LF ends one, a Ctrl-Z the file.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size() && text[i] != '\x1A'; ++i) {
    char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += ch;
    open = true;
  }
  if (open) lines.push_back(line);
  return lines;
}

TEST_F(RehearsalTest, ShowsEachChangedLineAsAPairUnderTheListingsName) {
  const std::string listing =
      "Header line without a counter\r\n"
      "TOOLS.ZIP     [ 5]Tools\r\n"
      "  [ 5] continuation stays\n"
      "GAME.ZIP      [1 2 ] Game\r"
      "OK.ZIP        [3] fine\n"
      "UNIX.ZIP      [4]made on Unix\n"
      "LAST.ZIP      [ 6 ]last\x1A"
      "X.ZIP         [ 9]after the end\r\n";
  FakeFiles["C:\\BBS\\FILES\\FILES.BBS"].Data = listing;
  FakeFiles["C:\\BBS\\FILES\\FILES.BAK"].Data = "older backup";
  const auto before = Contents();
  RehearseListing("C:\\BBS\\FILES\\");
  EXPECT_EQ(FakeStdOut,
            "C:\\BBS\\FILES\\FILES.BBS\n"
            "-TOOLS.ZIP     [ 5]Tools\n"
            "+TOOLS.ZIP     [5] Tools\n"
            "-GAME.ZIP      [1 2 ] Game\n"
            "+GAME.ZIP      [12] Game\n"
            "-UNIX.ZIP      [4]made on Unix\n"
            "+UNIX.ZIP      [4] made on Unix\n"
            "-LAST.ZIP      [ 6 ]last\n"
            "+LAST.ZIP      [6] last\n")
      << "lines changed only in their line end are not shown";
  EXPECT_EQ(FakeStdErr, "");
  EXPECT_EQ(EntriesSpaced, 4);
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(Changes(), std::vector<std::string>{});
}

TEST_F(RehearsalTest, AnAreaThatWouldNotChangeShowsNoLines) {
  struct Case {
    const char* Label;
    std::map<std::string, FakeFile> Files;
    std::string Out;
    std::string Err;
  };
  FakeFile directory;
  directory.Kind = DosEntry::Directory;
  FakeFile read_only{"", true};
  const std::string spaced = "A.ZIP         [1] a\r\n";
  const std::string unspaced = "A.ZIP         [ 1]a\r\n";
  const std::string pair = "A\\FILES.BBS\n-A.ZIP         [ 1]a\n+A.ZIP         [1] a\n";
  const Case cases[] = {
      {"every counter spaced", {{"A\\FILES.BBS", {spaced}}}, "", ""},
      {"continuation lines alone", {{"A\\FILES.BBS", {" [ 1]x\r\n [ 2]y\r\n"}}}, "", ""},
      {"no listing", {}, "", "A\\FILES.BBS not found\n"},
      {"a directory as the work file",
       {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", directory}},
       "",
       "A\\FILES.$$$ is a directory: the area is left as it is\n"},
      {"a read-only work file",
       {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", read_only}},
       "",
       "A\\FILES.$$$ is a read-only file: the area is left as it is\n"},
      {"a work file left by a killed run, which the run replaces",
       {{"A\\FILES.BBS", {unspaced}}, {"A\\FILES.$$$", {"half a listing"}}},
       pair,
       ""},
  };
  for (const Case& c : cases) {
    SetUp();
    FakeFiles = c.Files;
    RehearseListing("A\\");
    EXPECT_EQ(FakeStdOut, c.Out) << c.Label;
    EXPECT_EQ(FakeStdErr, c.Err) << c.Label;
    EXPECT_EQ(EntriesSpaced, c.Out.empty() ? 0 : 1) << c.Label;
    EXPECT_EQ(Changes(), std::vector<std::string>{}) << c.Label;
  }
}

// Whatever the listing, the run changes exactly the lines the rehearsal showed, into the lines
// it showed, and counts as many.
TEST_F(RehearsalTest, TheRunChangesExactlyWhatTheRehearsalShowed) {
  std::string many;
  for (int i = 0; i < 3000; ++i) {
    many += "F" + std::to_string(10000 + i) + ".ZIP    [" + (i % 3 == 0 ? " " : "") +
            std::to_string(i % 40) + "]" + (i % 5 == 0 ? " " : "") + "file\r\n";
  }
  const std::vector<std::string> listings = {
      "TOOLS.ZIP     [ 5]Tools\r\n  [ 5] more\r\nOK.ZIP        [1] ok\r\n",
      "GAME.ZIP      [1 2 ]Game\nREADME\n\nEND.ZIP       [0]",
      "CR.ZIP        [ 3]cr\rNEXT.ZIP      [4]next\r",
      // Past the reader's buffer, in one line and over many.
      "LONG.ZIP      [ 3]" + std::string(TextBufferSize + 5000, 'd') +
          "\r\nB.ZIP         [ 1]b\r\n",
      many,
  };
  for (std::size_t n = 0; n < listings.size(); ++n) {
    SetUp();
    FakeFiles["AREA\\FILES.BBS"].Data = listings[n];
    RehearseListing("AREA\\");
    const std::int32_t shown = EntriesSpaced;
    const std::string out = FakeStdOut;
    RunSettings.DryRun = false;
    EntriesSpaced = 0;
    RewriteListing("AREA\\");
    EXPECT_EQ(EntriesSpaced, shown) << "listing " << n;

    std::vector<std::string> old_lines = LinesOf(listings[n]);
    std::vector<std::string> new_lines = LinesOf(FakeFiles["AREA\\FILES.BBS"].Data);
    ASSERT_EQ(new_lines.size(), old_lines.size()) << "listing " << n;
    std::string expected;
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
      if (old_lines[i] == new_lines[i]) continue;
      if (expected.empty()) expected = "AREA\\FILES.BBS\n";
      expected += "-" + old_lines[i] + "\n+" + new_lines[i] + "\n";
    }
    EXPECT_TRUE(out == expected) << "listing " << n << ": shown\n"
                                 << out.substr(0, 2000) << "\nchanged\n"
                                 << expected.substr(0, 2000);
  }
}

TEST_F(RehearsalTest, ALineThatCannotBeReadEndsItAsItWouldEndTheRun) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeFailOn("read", "FILES.BBS", DosReadFault);
        RehearseListing("");
      },
      ::testing::ExitedWithCode(DosReadFault), "");
}

}  // namespace
