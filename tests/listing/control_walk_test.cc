#include "listing/control_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "display/problem_lines.h"
#include "display/screen.h"
#include "display/status_window.h"
#include "display/window.h"
#include "fakes/fake_dos.h"
#include "fakes/fake_terminal.h"
#include "listing/space_counter.h"
#include "listing/swap_group.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

TEST(ControlWalkTest, AreaDirOfControlLines) {
  struct Case {
    const char* Line;
    const char* AreaDir;
  };
  // The first word is upper-cased and gets a closing backslash unless it ends in a backslash or a
  // colon. Tabs before it are skipped, but a leading blank makes it empty, even after a tab: "\t
  // files" gives "". A slash inside the word stays, and the last row shows that a letter outside
  // ASCII is upper-cased too.
  const Case cases[] = {
      {"c:\\bbs\\files  Utilities area", "C:\\BBS\\FILES\\"},
      {"D:", "D:"},
      {"C:\\FILES\\", "C:\\FILES\\"},
      {"", ""},
      {" C:\\FILES", ""},
      {"\tC:\\FILES", "C:\\FILES\\"},
      {"C:\\FILES\told area", "C:\\FILES\\"},
      {"files/cpm\tCP/M area", "FILES/CPM\\"},
      {"\t\tfiles/cpm\t\tCP/M", "FILES/CPM\\"},
      {"files\t", "FILES\\"},
      {" files/cpm\tCP/M", ""},
      {"\t files", ""},
      {"/srv/bbs/files", "/SRV/BBS/FILES\\"},
      {"c:\\\x84rger", "C:\\\x8ERGER\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(AreaDirOf(c.Line), c.AreaDir) << c.Line;
}

TEST(ControlWalkTest, AreaDirIsNeverCut) {
  // The word is 303 characters long, so the expected directory has 304 with its closing backslash.
  std::string word = "C:\\" + std::string(300, 'D');
  EXPECT_EQ(AreaDirOf(word + " comment"), word + "\\");
}

TEST(ControlWalkTest, NthWord) {
  EXPECT_EQ(NthWord("a b c", 1), "a");
  EXPECT_EQ(NthWord("a b c", 3), "c");
  EXPECT_EQ(NthWord("a  c", 2), "");  // two blanks make an empty word
  EXPECT_EQ(NthWord("a  c", 3), "c");
  EXPECT_EQ(NthWord("a", 2), "");
  EXPECT_EQ(NthWord("abc", 1), "abc");
}

// The walk over a control file in the in-memory host, with the status lines it shows.
class WalkControlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    // One area at a time, each swapped in before the next is read: the group's own tests
    // take bigger groups.
    InitSwapGroup();
    SwapGroupAreasMax = 1;
    FakeTerminalReset();
    IoChecking = true;
    (void)BindStdHandle(StdErr, 2);
    InitProblemLines();
    EntriesSpaced = 0;
    RunSettings = RunSettingsRec{};
    RunSettings.PopUpMode = true;
    ScreenInit(80, 25);
    WindowUp = false;
    ASSERT_EQ(OpenStatusWindow(), 0);
  }
  void TearDown() override {
    while (Window* window = WinRemoveTop()) WinFree(window);
    WindowUp = false;
  }

  // The status lines on screen, oldest first, without the blank rows above them.
  static std::vector<std::string> StatusLines() {
    std::vector<std::string> lines;
    // Reads 11 rows of 55 columns, relative to the window's corner.
    for (int row = WinTop + 2; row <= WinTop + 12; ++row) {
      std::string text = ScreenRowText(row, WinLeft + 2, WinLeft + 56);
      // On a blank row find_last_not_of gives npos, which plus one wraps to 0, so the whole text
      // is erased.
      text.erase(text.find_last_not_of(' ') + 1);
      // Blank rows are dropped only before the first text; a later one is kept, so a gap between
      // status lines would fail the comparison.
      if (!text.empty() || !lines.empty()) lines.push_back(text);
    }
    return lines;
  }
};

TEST_F(WalkControlFileTest, EveryControlLineGivesOneStatusLine) {
  FakeFiles["C:\\BBS\\FILES\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFiles["D:FILES.BBS"].Data = "B.ZIP         [2] b\r\n";
  FakeFiles["FILES.BBS"].Data = "C.ZIP         [3]c\r\n";
  FakeFiles["C:\\FILES\\FILES.BBS"].Data = "D.ZIP         [4] d\r\n";
  FakeFiles["C:\\EMPTY\\FILES.BBS"].Data = "";
  // The third line is empty and so names FILES.BBS without a directory.
  FakeFiles["AREALIST.CTL"].Data =
      "c:\\bbs\\files  Utilities area\r\n"
      "D:\r\n"
      "\r\n"
      "C:\\FILES\tOLD\tArea\r\n"
      "C:\\EMPTY\r\n";
  WalkControlFile();
  EXPECT_EQ(StatusLines(), (std::vector<std::string>{
                               "Processing C:\\BBS\\FILES\\FILES.BBS",
                               "Processing D:FILES.BBS",
                               "Processing FILES.BBS",
                               "Processing C:\\FILES\\FILES.BBS",
                               "C:\\EMPTY\\FILES.BBS not found",
                           }));
  EXPECT_EQ(FakeStdErr, "C:\\EMPTY\\FILES.BBS not found\n") << "headless, the problems at once";
  // Only lines that change are counted: "[ 1]a" and "[3]c" do, while "[2] b" and "[4] d" already
  // have the right form.
  EXPECT_EQ(EntriesSpaced, 2);
  EXPECT_EQ(FakeFiles["C:\\EMPTY\\FILES.BBS"].Data, "") << "an empty listing is left alone";
  // Uses count because indexing the map would create the entry whose absence is being checked.
  EXPECT_EQ(FakeFiles.count("C:\\EMPTY\\FILES.BAK"), 0u);
}

// An area whose name the host refused as ambiguous gets the host's line instead of "not
// found", and the walk goes on.
TEST_F(WalkControlFileTest, AnAmbiguousAreaIsLeftWithTheHostsLine) {
  FakeFiles["A\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFiles["AREALIST.CTL"].Data = "pub\r\na\r\n";
  FakeFailOn("open-area", "PUB\\", DosAccessDenied);
  FakeAmbiguity = "PUB is ambiguous: PUB (guest), pub (alice)";
  WalkControlFile();
  EXPECT_EQ(FakeStdErr, "PUB is ambiguous: PUB (guest), pub (alice): the area is left as it is\n");
  EXPECT_EQ(FakeFiles["A\\FILES.BBS"].Data, "A.ZIP         [1] a\r\n");
}

// The missing area gets no "Killing" line: only a listing that was processed has its backup
// removed.
TEST_F(WalkControlFileTest, KillBackupsAddsAStatusLineAfterEachArea) {
  RunSettings.KillBackups = true;
  FakeFiles["A\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFiles["AREALIST.CTL"].Data = "a\r\nmissing\r\n";
  WalkControlFile();
  EXPECT_EQ(StatusLines(),
            (std::vector<std::string>{"Processing A\\FILES.BBS", "Killing A\\FILES.BAK",
                                      "MISSING\\FILES.BBS not found"}));
  EXPECT_EQ(FakeFiles.count("A\\FILES.BAK"), 0u);
}

// Each area is opened, looked up and read as in a run, and nothing is written.
TEST_F(WalkControlFileTest, ARehearsalWalksTheAreasAsARunDoes) {
  (void)BindStdHandle(StdOut, 1);
  RunSettings.DryRun = true;
  RunSettings.KillBackups = true;
  FakeFiles["C:\\BBS\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFiles["AREALIST.CTL"].Data = "c:\\bbs  Area\r\nmissing\r\n";
  WalkControlFile();
  EXPECT_EQ(StatusLines(), (std::vector<std::string>{"Processing C:\\BBS\\FILES.BBS",
                                                     "MISSING\\FILES.BBS not found"}));
  // The files opened and closed, each read as often as the rehearsal needs.
  std::vector<std::string> area_steps;
  for (const std::string& entry : FakeLog) {
    if (entry.find("AREALIST.CTL") == std::string::npos && entry.find("STD") == std::string::npos &&
        entry.rfind("read ", 0) != 0) {
      area_steps.push_back(entry);
    }
  }
  EXPECT_EQ(area_steps, (std::vector<std::string>{
                            "open-area C:\\BBS\\",
                            "open-read C:\\BBS\\FILES.BBS",
                            "close C:\\BBS\\FILES.BBS",
                            "open-read C:\\BBS\\FILES.BBS",
                            // Once more for each side of the hunk.
                            "open-read C:\\BBS\\FILES.BBS",
                            "open-read C:\\BBS\\FILES.BBS",
                            "close C:\\BBS\\FILES.BBS",
                            "close C:\\BBS\\FILES.BBS",
                            "close C:\\BBS\\FILES.BBS",
                            "close-area",
                            "open-area MISSING\\",
                            "open-read MISSING\\FILES.BBS",
                            "close-area",
                        }));
  EXPECT_EQ(EntriesSpaced, 1);
  EXPECT_EQ(FakeFiles["C:\\BBS\\FILES.BBS"].Data, "A.ZIP         [ 1]a\r\n");
}

TEST_F(WalkControlFileTest, ALineThatCannotBeReadGivesNoStatusLine) {
  // The second line runs past the first read block; the read of the next block fails once.
  FakeFiles["AREALIST.CTL"].Data = "one\r\n" + std::string(TextBufferSize, 'x') + "\r\nthree\r\n";
  // The last argument is the number of matching reads that succeed before the failure. The walk
  // drops the damaged line and goes on with "three".
  FakeFailOn("read", "AREALIST.CTL", DosReadFault, 1);
  WalkControlFile();
  EXPECT_EQ(StatusLines(),
            (std::vector<std::string>{"ONE\\FILES.BBS not found", "THREE\\FILES.BBS not found"}));
}

// Unlike a single failure, which costs one line, a second failure straight after the first stops
// the program with the read error as its exit code.
TEST_F(WalkControlFileTest, AControlFileThatStaysUnreadableEndsTheRun) {
  FakeFiles["AREALIST.CTL"].Data = "one\r\n" + std::string(TextBufferSize, 'x') + "\r\n";
  // The block runs in a child process, so the failures and the expected-exit flag set inside it do
  // not reach this process.
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeFailOn("read", "AREALIST.CTL", DosReadFault, 1);
        FakeFailOn("read", "AREALIST.CTL", DosReadFault);
        WalkControlFile();
      },
      ::testing::ExitedWithCode(DosReadFault), "");
}

// The lock file first; the control file itself only where the lock file cannot be made; a
// problem line only where neither lock can be taken.
TEST_F(WalkControlFileTest, TheRunIsLockedByItsLockFileOrElseByTheControlFile) {
  struct Case {
    const char* Label;
    int LockFile;     // what DosLockRun answers
    int ControlFile;  // what DosLockRunOn answers, when asked
    std::vector<std::string> Locks;
    const char* Err;
  };
  const Case cases[] = {
      {"the lock file", 0, 0, {"lock QUANDEL.LCK"}, ""},
      {"the control file", DosAccessDenied, 0, {"lock QUANDEL.LCK", "lock-on AREALIST.CTL"}, ""},
      {"neither",
       DosAccessDenied,
       DosReadFault,
       {"lock QUANDEL.LCK", "lock-on AREALIST.CTL"},
       "QUANDEL.LCK cannot be made (Permission denied): the run is not locked\n"},
  };
  for (const Case& c : cases) {
    FakeReset();
    FakeFiles["AREALIST.CTL"].Data = "a\r\n";
    if (c.LockFile != 0) FakeFailOn("lock", "QUANDEL.LCK", c.LockFile);
    if (c.ControlFile != 0) FakeFailOn("lock-on", "AREALIST.CTL", c.ControlFile);
    FakeLastCause = "Permission denied";
    LockControlFile();
    std::vector<std::string> locks;
    for (const std::string& entry : FakeLog) {
      if (entry.rfind("lock", 0) == 0) locks.push_back(entry);
    }
    EXPECT_EQ(locks, c.Locks) << c.Label;
    EXPECT_EQ(FakeStdErr, c.Err) << c.Label;
  }
}

TEST_F(WalkControlFileTest, ARunHoldingEitherLockKeepsTheNextOneOut) {
  struct Case {
    const char* Label;
    int LockFile;
    int ControlFile;
  };
  const Case cases[] = {{"the lock file held", DosLockViolation, 0},
                        {"the control file held", DosAccessDenied, DosLockViolation}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          FakeExitExpected = true;
          FakeOnExit = [](int) { (void)!write(2, FakeStdErr.data(), FakeStdErr.size()); };
          FakeFiles["AREALIST.CTL"].Data = "a\r\n";
          FakeFailOn("lock", "QUANDEL.LCK", c.LockFile);
          if (c.ControlFile != 0) FakeFailOn("lock-on", "AREALIST.CTL", c.ControlFile);
          LockControlFile();
        },
        ::testing::ExitedWithCode(ExitControlBusy),
        "^AREALIST.CTL is in use by another run: nothing done\n$")
        << c.Label;
  }
}

TEST_F(WalkControlFileTest, ProbeOfTheControlFile) {
  EXPECT_EQ(ProbeControlFile(), ControlMissing);
  FakeFiles["AREALIST.CTL"].Data = "";
  EXPECT_EQ(ProbeControlFile(), ControlUnreadable) << "empty";
  // The literal is split because a hex escape takes every hex digit that follows: joined, the A
  // would become part of the escape.
  FakeFiles["AREALIST.CTL"].Data =
      "\x1A"
      "A\r\n";
  EXPECT_EQ(ProbeControlFile(), ControlUnreadable) << "Ctrl-Z first";
  FakeFiles["AREALIST.CTL"].Data = "A\r\n";
  EXPECT_EQ(ProbeControlFile(), ControlOk);
  // The first line is two bytes longer than a block, so its end can only be found by the second
  // read, which fails.
  FakeFiles["AREALIST.CTL"].Data = std::string(TextBufferSize, 'A') + "\r\n";
  FakeFailOn("read", "AREALIST.CTL", DosReadFault, 1);  // past the first block
  EXPECT_EQ(ProbeControlFile(), ControlUnreadable) << "first line unreadable";
}

// A listing the host refuses to read is named with the host's cause; one that is not there,
// or is no file, is not found.
TEST_F(WalkControlFileTest, AListingThatCannotBeReadIsToldFromOneNotFound) {
  struct Case {
    const char* Label;
    DosEntry Kind;   // None: no listing
    const char* Op;  // the failing operation, if any
    int Code;
    const char* Cause;  // what the host says of it
    const char* Problem;
  };
  // The first line goes on past the probe's first read, which is tested for the end under
  // checking: the read that fails comes after it.
  const Case cases[] = {
      {"readable", DosEntry::File, "", 0, "", ""},
      {"no permission", DosEntry::File, "open-read", DosAccessDenied, "Permission denied",
       "A\\FILES.BBS cannot be read: Permission denied"},
      {"a failing disk", DosEntry::File, "read", DosReadFault, "Input/output error",
       "A\\FILES.BBS cannot be read: Input/output error"},
      {"missing", DosEntry::None, "", 0, "Permission denied", "A\\FILES.BBS not found"},
      {"a link not followed", DosEntry::File, "open-read", DosFileNotFound, "Permission denied",
       "A\\FILES.BBS not found"},
      {"a FIFO", DosEntry::Other, "", 0, "", "A\\FILES.BBS not found"},
  };
  for (const Case& c : cases) {
    FakeReset();
    if (c.Kind != DosEntry::None) {
      FakeFiles["A\\FILES.BBS"] =
          FakeFile{std::string(TextBufferSize, 'A') + "\r\n", false, c.Kind};
    }
    if (c.Code != 0) FakeFailOn(c.Op, "A\\FILES.BBS", c.Code, std::string(c.Op) == "read" ? 1 : 0);
    FakeLastCause = c.Cause;
    EXPECT_EQ(ListingProblem(FakeOpenArea("A\\")), c.Problem) << c.Label;
  }
  // In the walk: the area is passed over as one not found is, and the next one is worked.
  FakeReset();
  FakeFiles["A\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFiles["B\\FILES.BBS"].Data = "B.ZIP         [ 2]b\r\n";
  FakeFiles["AREALIST.CTL"].Data = "a\r\nb\r\n";
  FakeFailOn("open-read", "A\\FILES.BBS", DosAccessDenied);
  FakeLastCause = "Permission denied";
  WalkControlFile();
  EXPECT_EQ(FakeStdErr, "A\\FILES.BBS cannot be read: Permission denied\n");
  EXPECT_EQ(FakeFiles.count("A\\FILES.BAK"), 0u);
  EXPECT_EQ(FakeFiles["B\\FILES.BBS"].Data, "B.ZIP         [2] b\r\n");
}

TEST_F(WalkControlFileTest, AProbeReadsNoFurtherThanTheHeadOfALongFirstLine) {
  // Pages are read until more than the head is there: a failure past them is not met.
  const std::size_t head_pages = CounterHead / 4096 + 1;
  FakeFiles["A\\FILES.BBS"].Data = std::string(4 * TextBufferSize, 'A') + "\r\nB\r\n";
  FakeFailOn("read", "A\\FILES.BBS", DosReadFault, static_cast<int>(head_pages) - 1);
  EXPECT_NE(ListingProblem(FakeOpenArea("A\\")), "") << "a failure inside the head";
  FakeFailOn("read", "A\\FILES.BBS", DosReadFault, static_cast<int>(head_pages));
  EXPECT_EQ(ListingProblem(FakeOpenArea("A\\")), "") << "a failure past the head";
}

}  // namespace
