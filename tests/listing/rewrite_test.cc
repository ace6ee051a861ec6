#include "listing/rewrite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "fakes/fake_dos.h"
#include "listing/plain_counter_rule.h"
#include "listing/space_counter.h"
#include "listing/swap_group.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    // One area at a time, each swapped in before the next is read: the group's own tests
    // take bigger groups.
    InitSwapGroup();
    SwapGroupAreasMax = 1;
    IoChecking = true;
    (void)BindStdHandle(StdErr, 2);
    EntriesSpaced = 0;
    RunSettings = RunSettingsRec{};
  }

  // Position of the first logged operation from position from on that starts with op, or -1.
  int Step(const std::string& op, int from = 0) {
    // The search starts at from, but the position returned counts from the start of the log, so
    // results of different searches can be compared.
    auto it = std::find_if(FakeLog.begin() + from, FakeLog.end(),
                           [&](const std::string& entry) { return entry.rfind(op, 0) == 0; });
    return it == FakeLog.end() ? -1 : static_cast<int>(it - FakeLog.begin());
  }
};

TEST_F(RewriteTest, BacksUpAndRewritesWithSpacedCounters) {
  const std::string old_text =
      "TOOLS.ZIP     [ 5]Tools\r\n"
      "  [ 5] continuation stays\n"
      "GAME.ZIP      [1 2 ] Game\r"
      "OK.ZIP        [3] fine\x1A"
      "after the end\r\n";
  FakeFiles["C:\\A\\FILES.BBS"].Data = old_text;
  FakeFiles["C:\\A\\FILES.BAK"].Data = "older backup";
  RewriteListing(FakeOpenArea("C:\\A\\"));
  EXPECT_EQ(FakeFiles["C:\\A\\FILES.BAK"].Data, old_text);
  EXPECT_EQ(FakeFiles["C:\\A\\FILES.BBS"].Data,
            "TOOLS.ZIP     [5] Tools\r\n"
            "  [ 5] continuation stays\r\n"
            "GAME.ZIP      [12] Game\r\n"
            "OK.ZIP        [3] fine\r\n");
  EXPECT_EQ(EntriesSpaced, 2);
}

// A listing that changes each time before its swap is read four times in all, then left as it
// is: no backup is made and no work file stays.
TEST_F(RewriteTest, AListingThatKeepsChangingIsLeftAsItIs) {
  const std::string old_text = "TOOLS.ZIP     [ 5]Tools\r\n";
  FakeFiles["C:\\A\\FILES.BBS"].Data = old_text;
  FakeFilesKeepChanging = true;
  AreasLeftAsTheyWere = 0;
  EXPECT_FALSE(RewriteListing(FakeOpenArea("C:\\A\\")));
  EXPECT_EQ(FakeStdErr, "C:\\A\\FILES.BBS changed during the run: left as it is\n");
  EXPECT_EQ(std::count(FakeLog.begin(), FakeLog.end(), "create-new C:\\A\\FILES.$$$"), 4);
  EXPECT_EQ(FakeFiles["C:\\A\\FILES.BBS"].Data, old_text);
  EXPECT_EQ(FakeFiles.count("C:\\A\\FILES.BAK"), 0u);
  EXPECT_EQ(FakeFiles.count("C:\\A\\FILES.$$$"), 0u);
  EXPECT_EQ(AreasLeftAsTheyWere, 1);
  // Every reading is one of the area's steps: the area is closed only once it is left.
  EXPECT_EQ(std::count(FakeLog.begin(), FakeLog.end(), "close-area"), 1);
}

// In an area that others can write, a step that fails leaves the area as it was, names the
// file and why, and does not end the run; in the runner's own area the same failure does.
TEST_F(RewriteTest, AFailedStepInASharedAreaLeavesItAsItWas) {
  const std::string old_text = "TOOLS.ZIP     [ 5]Tools\r\n";
  // The syncs of each file and directory on their own, where the file system's sync is not had.
  for (const char* op : {"create-new", "write", "sync", "delete", "link", "sync-dir", "replace"}) {
    FakeReset();
    FakeNoSyncFileSystem = std::string(op).rfind("sync", 0) == 0;
    FakeFiles["C:\\A\\FILES.BBS"].Data = old_text;
    FakeFiles["C:\\A\\FILES.BAK"].Data = "older backup";
    FakeAreaShared = true;
    FakeFailOn(op, "", DosWriteFault);
    FakeFailureText = "C:\\A\\FILE: No space left on device";
    AreasLeftAsTheyWere = 0;
    EXPECT_FALSE(RewriteListing(FakeOpenArea("C:\\A\\"))) << op;
    EXPECT_EQ(FakeStdErr, "C:\\A\\FILE: No space left on device: the area is left as it is\n")
        << op;
    EXPECT_EQ(FakeFiles["C:\\A\\FILES.BBS"].Data, old_text) << op;
    EXPECT_EQ(FakeFiles.count("C:\\A\\FILES.$$$"), 0u) << op << ": the work file removed";
    EXPECT_EQ(AreasLeftAsTheyWere, 1) << op;
    EXPECT_TRUE(IoChecking) << op << ": checking on again";
  }
}

TEST_F(RewriteTest, LinesLongerThanTheHeadAreSpacedByTheirHeadAndCopiedWhole) {
  // Lines of several buffers, read in pieces: the counter in the head or past it, a ']' that
  // ends the head, each line end on a buffer's last byte, a long continuation line.
  constexpr std::size_t kBuffer = TextBufferSize;
  constexpr std::size_t kHead = CounterHead;
  auto line_with = [](std::size_t size, std::size_t close) {
    std::string line = "BIG.ZIP       [ 1 " + std::string(size - 18, 'x');
    line[close] = ']';
    return line;
  };
  const std::string edge = line_with(2 * kBuffer - 1, 18);  // ends on a buffer's last byte
  const std::string far = line_with(3 * kBuffer + 5, 18);
  const std::string next = "NEXT.ZIP      [ 2]n";
  struct Case {
    const char* Label;
    std::vector<std::string> Lines;
    std::vector<std::string> Ends;
  };
  const Case cases[] = {
      {"counter in the head, CR LF", {far, next}, {"\r\n", "\r\n"}},
      {"CR LF across a buffer's edge", {edge, next}, {"\r\n", "\r\n"}},
      {"CR on a buffer's last byte", {edge, next}, {"\r", "\r\n"}},
      {"LF on a buffer's last byte", {edge, next}, {"\n", "\n"}},
      {"']' ends the head", {next, line_with(2 * kBuffer, kHead - 1)}, {"\r\n", "\r\n"}},
      {"']' just past the head", {line_with(2 * kBuffer, kHead), next}, {"\n", "\r\n"}},
      {"']' far past the head", {line_with(3 * kBuffer, 2 * kBuffer), next}, {"\r", "\r"}},
      {"a long continuation line", {" " + far, next}, {"\r\n", "\r\n"}},
      {"the listing ends inside a long line", {next, far}, {"\r\n", ""}},
  };
  for (const Case& c : cases) {
    FakeReset();
    EntriesSpaced = 0;
    std::string old_text;
    std::string expected;
    int changed = 0;
    for (std::size_t i = 0; i < c.Lines.size(); ++i) {
      const std::string& line = c.Lines[i];
      old_text += line + c.Ends[i];
      std::string spaced = line[0] == ' ' ? line : PlainSpaceCounter(line);
      changed += spaced != line;
      expected += spaced + "\r\n";
    }
    FakeFiles["FILES.BBS"].Data = old_text;
    RewriteListing(FakeOpenArea(""));
    const std::string& now = FakeFiles["FILES.BBS"].Data;
    EXPECT_EQ(now.size(), expected.size()) << c.Label;
    EXPECT_TRUE(now == expected) << c.Label;
    EXPECT_EQ(EntriesSpaced, changed) << c.Label;
    EXPECT_TRUE(FakeFiles["FILES.BAK"].Data == old_text) << c.Label;
  }
  // The rule as the plain one tells it, spelt out for two of them.
  EXPECT_EQ(PlainSpaceCounter(far).substr(0, 20), "BIG.ZIP       [1] xx");
  EXPECT_EQ(PlainSpaceCounter(line_with(2 * kBuffer, kHead)), line_with(2 * kBuffer, kHead));
}

TEST_F(RewriteTest, WritesAsideSyncsAndOnlyThenSwapsIn) {
  FakeFiles["C:\\A\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFiles["C:\\A\\FILES.BAK"].Data = "older backup";
  RewriteListing(FakeOpenArea("C:\\A\\"));
  int create = Step("create-new C:\\A\\FILES.$$$");
  int write = Step("write C:\\A\\FILES.$$$");
  int sync = Step("sync-fs C:\\A\\FILES.$$$");
  int old_backup = Step("delete C:\\A\\FILES.BAK");
  int link = Step("link C:\\A\\FILES.BBS C:\\A\\FILES.BAK");
  int names = Step("sync-fs", link);
  int replace = Step("replace C:\\A\\FILES.$$$ C:\\A\\FILES.BBS");
  ASSERT_GT(Step("open-read C:\\A\\FILES.BBS"), -1);
  EXPECT_LT(Step("open-read C:\\A\\FILES.BBS"), create);
  EXPECT_LT(create, write);
  EXPECT_LT(write, sync) << "the work file is synced once complete";
  EXPECT_LT(sync, old_backup) << "the old backup goes only once the new listing is safe";
  EXPECT_LT(old_backup, link);
  EXPECT_LT(link, names) << "the backup's name is on the disk before the listing is replaced";
  EXPECT_LT(names, replace);
  EXPECT_EQ(Step("create C:"), -1) << "nothing is created over a name in place";
  EXPECT_EQ(Step("rename"), -1);
  EXPECT_EQ(FakeFiles["C:\\A\\FILES.BBS"].Data, "A.ZIP         [1] a\r\n");
  EXPECT_EQ(FakeFiles["C:\\A\\FILES.BAK"].Data, "A.ZIP         [ 1]a\r\n");
  EXPECT_EQ(FakeFiles.count("C:\\A\\FILES.$$$"), 0u);
}

TEST_F(RewriteTest, WithoutHardLinksTheListingIsRenamedToTheBackup) {
  FakeNoLinks = true;
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  RewriteListing(FakeOpenArea(""));
  int rename = Step("rename FILES.BBS FILES.BAK");
  ASSERT_GT(rename, Step("link FILES.BBS FILES.BAK"));
  EXPECT_GT(Step("replace FILES.$$$ FILES.BBS"), rename);
  EXPECT_EQ(FakeFiles["FILES.BBS"].Data, "A.ZIP         [1] a\r\n");
  EXPECT_EQ(FakeFiles["FILES.BAK"].Data, "A.ZIP         [ 1]a\r\n");
}

TEST_F(RewriteTest, AListingThatDoesNotOpenIsLeftAlone) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFailOn("open-read", "FILES.BBS", DosAccessDenied);
  RewriteListing(FakeOpenArea(""));
  EXPECT_EQ(FakeFiles["FILES.BBS"].Data, "A.ZIP         [ 1]a\r\n");
  EXPECT_EQ(Step("create"), -1);
  EXPECT_EQ(Step("rename"), -1);
}

// What a failure at each step leaves: the listing whole under its own name, no work file.
TEST_F(RewriteTest, AFailureInTheAreaLeavesTheListingWholeAndNoWorkFile) {
  struct Case {
    const char* Label;
    const char* Op;
    const char* Name;
    int Code;
    bool NoLinks;
    bool NoSyncFileSystem = false;  // each file and directory synced on its own
  };
  const Case cases[] = {
      {"a line that cannot be read", "read", "FILES.BBS", DosReadFault, false},
      {"a full disk", "write", "FILES.$$$", DosWriteFault, false},
      {"the sync", "sync", "FILES.$$$", DosWriteFault, false, true},
      {"the old backup's delete", "delete", "FILES.BAK", DosAccessDenied, false},
      {"the link", "link", "FILES.BBS", DosAccessDenied, false},
      {"the directory's sync", "sync-dir", "FILES.BAK", DosWriteFault, false, true},
      {"the swap", "replace", "FILES.$$$", DosAccessDenied, false},
      {"the swap after a rename", "replace", "FILES.$$$", DosAccessDenied, true},
  };
  static std::string listing_after;
  static bool work_left;
  for (const Case& c : cases) {
    FakeReset();
    EXPECT_EXIT(
        {
          FakeExitExpected = true;
          FakeNoLinks = c.NoLinks;
          FakeNoSyncFileSystem = c.NoSyncFileSystem;
          FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
          FakeFiles["FILES.BAK"].Data = "older";
          FakeFailOn(c.Op, c.Name, c.Code);
          FakeOnExit = [](int) {
            listing_after = FakeFiles.count("FILES.BBS") ? FakeFiles["FILES.BBS"].Data : "gone";
            work_left = FakeFiles.count("FILES.$$$") != 0;
            if (listing_after == "A.ZIP         [ 1]a\r\n" && !work_left) _exit(42);
          };
          RewriteListing(FakeOpenArea(""));
        },
        ::testing::ExitedWithCode(42), "")
        << c.Label;
  }
}

TEST_F(RewriteTest, KillBackupsSyncsTheSwapBeforeTheBackupGoes) {
  RunSettings.KillBackups = true;
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [1] a\r\n";
  RewriteListing(FakeOpenArea(""));
  EXPECT_EQ(FakeFiles.count("FILES.BAK"), 0u);
  EXPECT_EQ(FakeFiles["FILES.BBS"].Data, "A.ZIP         [1] a\r\n");
  int replace = Step("replace FILES.$$$ FILES.BBS");
  int sync = Step("sync-fs", replace);
  ASSERT_GT(sync, replace);
  EXPECT_LT(sync, Step("delete FILES.BAK", replace));
  // Where the file system's sync is not had, the directory's own.
  FakeReset();
  FakeNoSyncFileSystem = true;
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [1] a\r\n";
  RewriteListing(FakeOpenArea(""));
  EXPECT_EQ(FakeFiles.count("FILES.BAK"), 0u);
  replace = Step("replace FILES.$$$ FILES.BBS");
  sync = Step("sync-dir FILES.BBS", replace);
  ASSERT_GT(sync, replace);
  EXPECT_LT(sync, Step("delete FILES.BAK", replace));
}

// Without KillBackups two commits make an area's swap safe: the work file's data, then the
// backup's name; each file and directory is synced on its own only where the file system's
// sync is not had.
TEST_F(RewriteTest, WithoutKillBackupsTheDataAndTheBackupsNameAreSynced) {
  for (bool whole : {true, false}) {
    FakeReset();
    FakeNoSyncFileSystem = !whole;
    FakeFiles["FILES.BBS"].Data = "A.ZIP         [1] a\r\n";
    RewriteListing(FakeOpenArea(""));
    auto count = [](const std::string& op) {
      return std::count(FakeLog.begin(), FakeLog.end(), op);
    };
    EXPECT_EQ(count("sync-fs FILES.$$$"), whole ? 2 : 0) << whole;
    EXPECT_EQ(count("sync FILES.$$$"), whole ? 0 : 1) << whole;
    EXPECT_EQ(count("sync-dir FILES.BAK"), whole ? 0 : 1) << whole;
    EXPECT_EQ(FakeFiles["FILES.BAK"].Data, "A.ZIP         [1] a\r\n") << whole;
  }
}

}  // namespace

namespace {

// What others may put under the program's own names: a link as the backup goes as a name,
// and what may not be removed from the work name keeps the area as it is.
TEST_F(RewriteTest, WhatOthersPutUnderTheProgramsNamesStopsNothing) {
  struct Case {
    const char* Label;
    const char* Name;
    DosEntry Kind;
    bool ReadOnly;
    const char* Problem;  // nullptr: the area is rewritten
  };
  const Case cases[] = {
      {"a link as the backup", "C:\\A\\FILES.BAK", DosEntry::Link, false, nullptr},
      {"a directory as the work file", "C:\\A\\FILES.$$$", DosEntry::Directory, false,
       "C:\\A\\FILES.$$$ is a directory: the area is left as it is\n"},
      {"a FIFO as the work file", "C:\\A\\FILES.$$$", DosEntry::Other, false,
       "C:\\A\\FILES.$$$ is not a regular file: the area is left as it is\n"},
      {"a read-only work file", "C:\\A\\FILES.$$$", DosEntry::File, true,
       "C:\\A\\FILES.$$$ is a read-only file: the area is left as it is\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    FakeFiles["C:\\A\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
    FakeFile& obstacle = FakeFiles[c.Name];
    obstacle.Kind = c.Kind;
    obstacle.ReadOnly = c.ReadOnly;
    RewriteListing(FakeOpenArea("C:\\A\\"));
    EXPECT_EQ(FakeStdErr, c.Problem == nullptr ? "" : c.Problem) << c.Label;
    if (c.Problem == nullptr) {
      EXPECT_EQ(FakeFiles["C:\\A\\FILES.BBS"].Data, "A.ZIP         [1] a\r\n") << c.Label;
      EXPECT_EQ(FakeFiles["C:\\A\\FILES.BAK"].Kind, DosEntry::File) << c.Label;
    } else {
      EXPECT_EQ(FakeFiles["C:\\A\\FILES.BBS"].Data, "A.ZIP         [ 1]a\r\n") << c.Label;
      EXPECT_EQ(FakeFiles.count("C:\\A\\FILES.BAK"), 0u) << c.Label;
    }
  }
}

// A listing that the host refused as ambiguous when the rewrite opens it is named with its
// entries, not reported missing.
TEST_F(RewriteTest, AListingRefusedAsAmbiguousIsNamedWithItsEntries) {
  FakeAmbiguity = "PUB\\FILES.BBS is ambiguous: pub/FILES.BBS (guest), pub/files.bbs (alice)";
  RewriteListing(FakeOpenArea("PUB\\"));
  EXPECT_EQ(FakeStdErr,
            "PUB\\FILES.BBS is ambiguous: pub/FILES.BBS (guest), pub/files.bbs (alice): the area "
            "is left as it is\n");
}

// A stranger's file under the work name is named with its owner, so that the sysop knows whose
// it is; a plain file is an obstacle only where the host refused to remove it.
TEST_F(RewriteTest, AStrangersObstacleIsNamedWithItsOwner) {
  struct Case {
    const char* Label;
    bool ReadOnly;
    int CreateFails;  // the code the work file's creation fails with, 0 for none
    const char* Problem;
  };
  const Case cases[] = {
      {"a read-only file", true, 0,
       "C:\\A\\FILES.$$$ is a read-only file owned by guest: the area is left as it is\n"},
      {"a file the area's identity may not remove", false, DosAccessDenied,
       "C:\\A\\FILES.$$$ is a file owned by guest that may not be removed: the area is left as "
       "it is\n"},
      {"a file that is removed", false, 0, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    FakeFiles["C:\\A\\FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
    FakeFiles["C:\\A\\FILES.$$$"].ReadOnly = c.ReadOnly;
    FakeStrangers["C:\\A\\FILES.$$$"] = "guest";
    if (c.CreateFails != 0) FakeFailOn("create-new", "C:\\A\\FILES.$$$", c.CreateFails);
    RewriteListing(FakeOpenArea("C:\\A\\"));
    EXPECT_EQ(FakeStdErr, c.Problem) << c.Label;
    bool rewritten = FakeFiles["C:\\A\\FILES.BBS"].Data == "A.ZIP         [1] a\r\n";
    EXPECT_EQ(rewritten, *c.Problem == '\0') << c.Label;
  }
}

}  // namespace
