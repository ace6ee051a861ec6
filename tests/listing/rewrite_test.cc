#include "listing/rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_dos.h"
#include "listing/space_counter.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    IoChecking = true;
    (void)BindStdHandle(StdErr, 2);
    EntriesSpaced = 0;
    RunSettings = RunSettingsRec{};
  }

  // Position of the first logged operation from position from on that starts with op, or -1.
  int Step(const std::string& op, int from = 0) {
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
  RewriteListing("C:\\A\\");
  EXPECT_EQ(FakeFiles["C:\\A\\FILES.BAK"].Data, old_text);
  EXPECT_EQ(FakeFiles["C:\\A\\FILES.BBS"].Data,
            "TOOLS.ZIP     [5] Tools\r\n"
            "  [ 5] continuation stays\r\n"
            "GAME.ZIP      [12] Game\r\n"
            "OK.ZIP        [3] fine\r\n");
  EXPECT_EQ(EntriesSpaced, 2);
}

TEST_F(RewriteTest, CreatesTheNewListingOnlyOnceTheBackupIsOpen) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [1] a\r\n";
  RewriteListing("");
  ASSERT_GE(Step("create FILES.BBS"), 0);
  int rename = Step("rename FILES.BBS FILES.BAK");
  int backup_open = Step("open-read FILES.BAK", rename);
  ASSERT_GT(backup_open, rename);
  EXPECT_LT(backup_open, Step("create FILES.BBS"));
}

TEST_F(RewriteTest, ABackupThatDoesNotOpenGoesBackUnderTheListingsName) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFailOn("open-read", "FILES.BAK", DosAccessDenied, 1);  // the second open: after the rename
  RewriteListing("");
  EXPECT_EQ(FakeFiles["FILES.BBS"].Data, "A.ZIP         [ 1]a\r\n");
  EXPECT_EQ(FakeFiles.count("FILES.BAK"), 0u);
  EXPECT_EQ(Step("create"), -1);
  EXPECT_EQ(EntriesSpaced, 0);
}

TEST_F(RewriteTest, AListingThatDoesNotOpenIsLeftAlone) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  FakeFailOn("open-read", "FILES.BBS", DosAccessDenied);
  RewriteListing("");
  EXPECT_EQ(FakeFiles["FILES.BBS"].Data, "A.ZIP         [ 1]a\r\n");
  EXPECT_EQ(Step("create"), -1);
  EXPECT_EQ(Step("rename"), -1);
}

TEST_F(RewriteTest, ALineThatCannotBeReadEndsTheRunWithTheBackupKept) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [ 1]a\r\n";
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeFailOn("read", "FILES.BAK", DosReadFault);
        RewriteListing("");
      },
      ::testing::ExitedWithCode(DosReadFault), "");
}

TEST_F(RewriteTest, KillBackupsSyncsTheNewListingBeforeTheBackupGoes) {
  RunSettings.KillBackups = true;
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [1] a\r\n";
  RewriteListing("");
  EXPECT_EQ(FakeFiles.count("FILES.BAK"), 0u);
  EXPECT_EQ(FakeFiles["FILES.BBS"].Data, "A.ZIP         [1] a\r\n");
  ASSERT_GE(Step("sync FILES.BBS"), 0);
  EXPECT_LT(Step("sync FILES.BBS"), Step("delete FILES.BAK"));
}

TEST_F(RewriteTest, WithoutKillBackupsNothingIsSynced) {
  FakeFiles["FILES.BBS"].Data = "A.ZIP         [1] a\r\n";
  RewriteListing("");
  EXPECT_EQ(Step("sync"), -1);
}

}  // namespace
