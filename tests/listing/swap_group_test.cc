#include "listing/swap_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fakes/fake_dos.h"
#include "listing/rewrite.h"
#include "listing/space_counter.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/run_time.h"
#include "platform/text_file.h"

namespace {

const std::string kOld = "A.ZIP         [ 1]a\r\n";
const std::string kNew = "A.ZIP         [1] a\r\n";

std::string Dir(int i) {
  return "C:\\A" + std::to_string(i) + "\\";
}

class SwapGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    InitSwapGroup();
    IoChecking = true;
    ExitProc = nullptr;
    (void)BindStdHandle(StdErr, 2);
    RunSettings = RunSettingsRec{};
    AreasLeftAsTheyWere = 0;
  }

  // Areas first to last (from 0), each with the old listing and an older backup, handed to the
  // group.
  void AddAreas(int first, int last) {
    for (int i = first; i <= last; ++i) {
      FakeFiles[Dir(i) + "FILES.BBS"].Data = kOld;
      FakeFiles[Dir(i) + "FILES.BAK"].Data = "older backup";
      (void)RewriteListing(FakeOpenArea(Dir(i)));
    }
  }

  static int Count(const std::string& op) {
    return static_cast<int>(std::count_if(
        FakeLog.begin(), FakeLog.end(), [&](const auto& line) { return line.rfind(op, 0) == 0; }));
  }

  static bool Swapped(int i) {
    return FakeFiles[Dir(i) + "FILES.BBS"].Data == kNew &&
           FakeFiles[Dir(i) + "FILES.BAK"].Data == kOld;
  }

  static bool AsItWas(int i) {
    return FakeFiles[Dir(i) + "FILES.BBS"].Data == kOld &&
           FakeFiles[Dir(i) + "FILES.BAK"].Data == "older backup";
  }

  static bool NoWorkFiles() {
    return std::none_of(FakeFiles.begin(), FakeFiles.end(), [](const auto& file) {
      return file.first.find("$$$") != std::string::npos;
    });
  }
};

TEST_F(SwapGroupTest, TheGroupSizeComesFromTheEnvironment) {
  const struct {
    const char* Value;
    int Areas;
  } cases[] = {{"1", 1}, {"8", 8}, {"0", 64}, {"-3", 64}, {"many", 64}, {"", 64}, {"99999999", 64}};
  for (const auto& c : cases) {
    FakeEnv["QUANDEL_GROUP_AREAS"] = c.Value;
    InitSwapGroup();
    EXPECT_EQ(SwapGroupAreasMax, c.Areas) << c.Value;
  }
}

// 64 areas wait, their work files written; the 64th makes the group full: two commits for all
// of them (the data, then the backups' names), then the swaps. The 65th waits for the next.
TEST_F(SwapGroupTest, SixtyFourAreasShareTheirCommits) {
  AddAreas(0, 62);
  EXPECT_EQ(Count("replace"), 0) << "no swap before the group is full";
  EXPECT_EQ(Count("sync-fs"), 0);
  EXPECT_TRUE(AsItWas(0));
  AddAreas(63, 64);
  EXPECT_EQ(Count("sync-fs"), 2) << "one commit of the data, one of the backups' names";
  EXPECT_EQ(Count("replace"), 64);
  EXPECT_EQ(Count("close-area"), 64);
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(Swapped(i)) << i;
  EXPECT_TRUE(AsItWas(64)) << "the 65th waits";
  EXPECT_TRUE(SwapGroupHolds(FakeOpenArea(Dir(64)).Id));
  FinishSwapGroup();
  EXPECT_TRUE(Swapped(64));
  EXPECT_EQ(Count("sync-fs"), 4);
  EXPECT_TRUE(NoWorkFiles());
  // Every work file durable before the first backup goes, every backup's name before the
  // first swap.
  auto first = [](const std::string& op) {
    return std::find_if(FakeLog.begin(), FakeLog.end(),
                        [&](const auto& line) { return line.rfind(op, 0) == 0; }) -
           FakeLog.begin();
  };
  auto last = [](const std::string& op, std::ptrdiff_t before) {
    for (std::ptrdiff_t i = before - 1; i >= 0; --i) {
      if (FakeLog[static_cast<std::size_t>(i)].rfind(op, 0) == 0) return i;
    }
    return std::ptrdiff_t{-1};
  };
  std::ptrdiff_t first_replace = first("replace");
  EXPECT_LT(last("write", first("delete")), first("sync-fs"));
  EXPECT_LT(last("link", first_replace), last("sync-fs", first_replace));
}

// Listings of more than 64 MiB together make a group full whatever the number of areas.
TEST_F(SwapGroupTest, SixtyFourMebibytesOfListingsMakeAGroupFull) {
  std::string big;
  while (big.size() < static_cast<std::size_t>(SwapGroupBytesMax / 2)) big += kOld;
  for (int i = 0; i < 2; ++i) {
    FakeFiles[Dir(i) + "FILES.BBS"].Data = big;
    (void)RewriteListing(FakeOpenArea(Dir(i)));
    EXPECT_EQ(Count("replace"), i == 0 ? 0 : 2) << i;
  }
}

// With groups of one, each area is swapped in before the next is read, as one area at a time.
TEST_F(SwapGroupTest, GroupsOfOneSwapEachAreaBeforeTheNext) {
  SwapGroupAreasMax = 1;
  AddAreas(0, 1);
  auto at = [](const std::string& entry) {
    return std::find(FakeLog.begin(), FakeLog.end(), entry) - FakeLog.begin();
  };
  EXPECT_LT(at("replace " + FakeKey(Dir(0) + "FILES.$$$") + " " + FakeKey(Dir(0) + "FILES.BBS")),
            at("open-read " + FakeKey(Dir(1) + "FILES.BBS")));
  EXPECT_TRUE(Swapped(0));
  EXPECT_TRUE(Swapped(1));
}

// A listing that changed while it waited is read again from its start, so that the new line
// is in the new listing; the others are swapped in as they were written.
TEST_F(SwapGroupTest, AListingChangedBeforeTheGroupsSwapIsReadAgain) {
  AddAreas(0, 2);
  FakeFile& listing = FakeFiles[FakeKey(Dir(1) + "FILES.BBS")];
  listing.Data += "B.ZIP         [ 2]b\r\n";
  ++listing.ModifiedNs;
  FinishSwapGroup();
  EXPECT_TRUE(Swapped(0));
  EXPECT_TRUE(Swapped(2));
  EXPECT_EQ(FakeFiles[Dir(1) + "FILES.BBS"].Data, kNew + "B.ZIP         [2] b\r\n");
  EXPECT_EQ(Count("create-new " + FakeKey(Dir(1))), 2);
  EXPECT_EQ(Count("close-area"), 3) << "the area read again stays open until it is done";
  EXPECT_TRUE(NoWorkFiles());
  EXPECT_EQ(FakeStdErr, "");
}

// A break leaves every area that waits as it was, its work file removed.
TEST_F(SwapGroupTest, ABreakLeavesTheAreasThatWaitAsTheyWere) {
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        AddAreas(0, 2);
        FakeOnExit = [](int) {
          if (AsItWas(0) && AsItWas(1) && AsItWas(2) && NoWorkFiles() && Count("replace") == 0)
            _exit(42);
        };
        RtHalt(ExitBreak);
      },
      ::testing::ExitedWithCode(42), "");
}

// A fatal end while an area is written undoes it; the areas before it, whose work files are
// whole, are made durable and swapped in first.
TEST_F(SwapGroupTest, AFatalEndSwapsInTheAreasBeforeItFirst) {
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        AddAreas(0, 1);
        FakeFailOn("read", Dir(2) + "FILES.BBS", DosReadFault);
        FakeOnExit = [](int) {
          bool synced_first =
              std::find(FakeLog.begin(), FakeLog.end(), "sync " + FakeKey(Dir(0) + "FILES.$$$")) <
              std::find_if(
                  FakeLog.begin(), FakeLog.end(),
                  [](const auto& line) { return line.rfind("replace", 0) == 0; });
          if (Swapped(0) && Swapped(1) && AsItWas(2) && NoWorkFiles() && synced_first) _exit(42);
        };
        AddAreas(2, 2);
      },
      ::testing::ExitedWithCode(42), "");
}

// A fatal end at a step of the group's swap, in the middle area: the area before it is
// swapped in, it and the area after it are as they were, without work files.
TEST_F(SwapGroupTest, AFatalEndInTheGroupsSwapUndoesItsAreaAndThoseAfterIt) {
  for (const char* op : {"link", "replace"}) {
    EXPECT_EXIT(
        {
          FakeExitExpected = true;
          AddAreas(0, 2);
          FakeFailOn(op, Dir(1) + "FILES.BBS", DosAccessDenied);
          FakeFailOn(op, Dir(1) + "FILES.$$$", DosAccessDenied);
          FakeOnExit = [](int) {
            if (Swapped(0) && FakeFiles[Dir(1) + "FILES.BBS"].Data == kOld &&
                FakeFiles[Dir(2) + "FILES.BBS"].Data == kOld && NoWorkFiles()) {
              _exit(42);
            }
          };
          FinishSwapGroup();
        },
        ::testing::ExitedWithCode(42), "")
        << op;
  }
}

// Where the file system's sync is not had, every work file's writeback is started before the
// first of them is synced on its own.
TEST_F(SwapGroupTest, WithoutTheFileSystemsSyncEachFileIsSyncedAfterAllWritebacksStarted) {
  FakeNoSyncFileSystem = true;
  AddAreas(0, 2);
  FinishSwapGroup();
  auto first_sync = std::find_if(FakeLog.begin(), FakeLog.end(),
                                 [](const auto& line) { return line.rfind("sync ", 0) == 0; });
  EXPECT_EQ(std::count_if(FakeLog.begin(), first_sync,
                          [](const auto& line) { return line.rfind("writeback", 0) == 0; }),
            3);
  EXPECT_EQ(Count("sync "), 3);
  EXPECT_EQ(Count("sync-dir"), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Swapped(i)) << i;
}

// In shared areas a failed step leaves its area as it was, with its line, and the group goes
// on: a file system's sync that fails is made up for by each file's own.
TEST_F(SwapGroupTest, AFailureInASharedAreaOfTheGroupLeavesOnlyThatArea) {
  FakeAreaShared = true;
  AddAreas(0, 2);
  FakeFailOn("sync-fs", "", DosWriteFault);
  FakeFailOn("sync", Dir(1) + "FILES.$$$", DosWriteFault);
  FakeFailureText = Dir(1) + "FILES.$$$: Input/output error";
  FinishSwapGroup();
  EXPECT_TRUE(Swapped(0));
  EXPECT_TRUE(AsItWas(1));
  EXPECT_TRUE(Swapped(2));
  EXPECT_TRUE(NoWorkFiles());
  EXPECT_EQ(FakeStdErr, Dir(1) + "FILES.$$$: Input/output error: the area is left as it is\n");
  EXPECT_EQ(AreasLeftAsTheyWere, 1);
  EXPECT_EQ(Count("close-area"), 3);
}

}  // namespace
