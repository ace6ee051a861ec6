// How a new listing takes the old one's place: written aside under FILES.$$$, then swapped in
// whole, never through a link, with the old owner and mode, and never by two runs at once.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "e2e/run_binary.h"

namespace {

const std::string kListing = "TOOLS.ZIP     [ 5]Tools\r\nOK.ZIP        [1] ok\r\n";
const std::string kSpaced = "TOOLS.ZIP     [5] Tools\r\nOK.ZIP        [1] ok\r\n";

// A listing of about size bytes whose counters all need spacing.
std::string BigListing(std::size_t size) {
  const std::string line = "FILE0000.ZIP  [ 12 ] A description of the file that goes on\r\n";
  std::string text;
  text.reserve(size + line.size());
  while (text.size() < size) text += line;
  return text;
}

class SwapTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    (void)!system(("chmod -R u+rwx " + dir_ + "; rm -rf " + dir_).c_str());
  }

  RunResult Run(std::vector<std::string> args = {}) { return RunQuandel({dir_, args, {}, ""}); }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  std::string dir_;
  std::string mounted_;
};

TEST_F(SwapTest, ListingsThatDifferOnlyInCaseKeepTheirOwnText) {
  MakeDir(Path("a"));
  WriteFile(Path("a/files.bbs"), "LOWER.ZIP     [ 1]a\r\n");
  WriteFile(Path("a/FILES.BBS"), "UPPER.ZIP     [ 2]b\r\n");
  WriteFile(Path("AREALIST.CTL"), "a\r\n");
  RunResult result = Run({"-q"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadFile(Path("a/FILES.BBS")), "UPPER.ZIP     [2] b\r\n") << "the one found as written";
  EXPECT_EQ(ReadFile(Path("a/FILES.BAK")), "UPPER.ZIP     [ 2]b\r\n");
  EXPECT_EQ(ReadFile(Path("a/files.bbs")), "LOWER.ZIP     [ 1]a\r\n") << "the other untouched";
  EXPECT_FALSE(FileExists(Path("a/FILES.$$$")));
}

// The backup takes the listing's case; a backup name in another case is another file.
TEST_F(SwapTest, ABackupNameInAnotherCaseIsLeftAlone) {
  WriteFile(Path("FILES.BBS"), kListing);
  WriteFile(Path("FILES.BAK"), "the old backup");
  WriteFile(Path("files.bak"), "a stray file");
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  for (int run = 1; run <= 2; ++run) {
    RunResult result = Run({"-q"});
    EXPECT_EQ(result.ExitCode, 0) << "run " << run << "\n" << result.Err;
    EXPECT_EQ(ReadFile(Path("FILES.BBS")), kSpaced) << "run " << run;
    EXPECT_EQ(ReadFile(Path("FILES.BAK")), run == 1 ? kListing : kSpaced) << "run " << run;
    EXPECT_EQ(ReadFile(Path("files.bak")), "a stray file") << "run " << run;
  }
}

// With -k the backup deleted is the one the run just made, under its exact name: a directory
// that the name as written finds first is passed over.
TEST_F(SwapTest, KillingBackupsDeletesTheBackupJustMade) {
  WriteFile(Path("files.bbs"), kListing);
  ASSERT_EQ(mkdir(Path("FILES.BAK").c_str(), 0755), 0);
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  RunResult result = Run({"-qk"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadFile(Path("files.bbs")), kSpaced);
  EXPECT_FALSE(FileExists(Path("files.bak"))) << "the backup just made";
  struct stat info;
  EXPECT_TRUE(stat(Path("FILES.BAK").c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

TEST_F(SwapTest, TheNewListingKeepsTheOldOnesOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  WriteFile(Path("files.bbs"), kListing);
  ASSERT_EQ(chown(Path("files.bbs").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Path("files.bbs").c_str(), 0440), 0);  // read-only: comes back writable
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  RunResult result = Run();
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadFile(Path("files.bbs")), kSpaced);
  struct stat info;
  ASSERT_EQ(stat(Path("files.bbs").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the old bits with owner write";
  ASSERT_EQ(stat(Path("files.bak").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0440u) << "the backup is the old file itself";
}

// Whatever holds the work name when the run begins is removed, or keeps its area as it is
// while the run goes on with the next: it is never read as a listing and never written through.
TEST_F(SwapTest, WhatHoldsTheWorkNameIsReplacedOrSkippedNeverWrittenThrough) {
  struct Case {
    const char* Label;
    const char* Make;     // shell command in the area
    const char* Problem;  // nullptr: the area is rewritten
  };
  const Case cases[] = {
      {"a stale work file", "printf 'half a listing' >FILES.\\$\\$\\$", nullptr},
      {"a link to a victim", "ln -s victim FILES.\\$\\$\\$", nullptr},
      {"a directory", "mkdir FILES.\\$\\$\\$", ".\\FILES.$$$ is a directory"},
      {"a FIFO", "mkfifo FILES.\\$\\$\\$", ".\\FILES.$$$ is not a regular file"},
      {"a read-only file", "touch FILES.\\$\\$\\$ && chmod 444 FILES.\\$\\$\\$",
       ".\\FILES.$$$ is a read-only file"},
  };
  ASSERT_EQ(mkdir(Path("next").c_str(), 0755), 0);
  for (const Case& c : cases) {
    WriteFile(Path("FILES.BBS"), kListing);
    WriteFile(Path("next/FILES.BBS"), kListing);
    WriteFile(Path("victim"), "victim");
    WriteFile(Path("AREALIST.CTL"), ".\r\nnext\r\n");
    ASSERT_EQ(system(("cd " + dir_ + " && " + c.Make).c_str()), 0) << c.Label;
    RunResult result = Run();
    EXPECT_EQ(result.ExitCode, c.Problem == nullptr ? 0 : 23) << c.Label << ": " << result.Err;
    EXPECT_EQ(ReadFile(Path("victim")), "victim") << c.Label;
    EXPECT_EQ(ReadFile(Path("next/FILES.BBS")), kSpaced) << c.Label << ": the next area";
    if (c.Problem == nullptr) {
      EXPECT_EQ(result.Err, "") << c.Label;
      EXPECT_EQ(ReadFile(Path("FILES.BBS")), kSpaced) << c.Label;
      EXPECT_EQ(ReadFile(Path("FILES.BAK")), kListing) << c.Label;
      EXPECT_FALSE(FileExists(Path("FILES.$$$"))) << c.Label;
    } else {
      EXPECT_EQ(result.Err, std::string(c.Problem) + ": the area is left as it is\n") << c.Label;
      EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << c.Label << ": untouched";
      EXPECT_FALSE(FileExists(Path("FILES.BAK"))) << c.Label;
    }
    (void)!system(("cd " + dir_ + " && rm -rf FILES.* next/FILES.* QUANDEL.ERR").c_str());
  }
}

TEST_F(SwapTest, AListingThatIsALinkBecomesTheBackup) {
  WriteFile(Path("real.txt"), kListing);
  ASSERT_EQ(symlink("real.txt", Path("FILES.BBS").c_str()), 0);
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  RunResult result = Run();
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  struct stat info;
  ASSERT_EQ(lstat(Path("FILES.BAK").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lstat(Path("FILES.BBS").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kSpaced);
  EXPECT_EQ(ReadFile(Path("real.txt")), kListing) << "the link's target untouched";
}

// A disk too small for the new listing: every run fails, and every run leaves the listing whole.
TEST_F(SwapTest, AFullDiskCostsNoListingRunAfterRun) {
  MakeDir(Path("area"));
  if (geteuid() != 0 ||
      mount("tmpfs", Path("area").c_str(), "tmpfs", 0, "size=512k,mode=0755") != 0) {
    GTEST_SKIP() << "a small file system needs root and a tmpfs mount";
  }
  mounted_ = Path("area");
  const std::string listing = BigListing(300 * 1024);
  WriteFile(Path("area/FILES.BBS"), listing);
  WriteFile(Path("area/FILES.BAK"), BigListing(100 * 1024));
  WriteFile(Path("AREALIST.CTL"), "area\r\n");
  for (int run = 1; run <= 3; ++run) {
    RunResult result = Run({"-q"});
    EXPECT_EQ(result.ExitCode, 2) << "run " << run;
    EXPECT_NE(result.Err.find("\nI/O Error 101\n"), std::string::npos) << "run " << run;
    EXPECT_TRUE(ReadFile(Path("area/FILES.BBS")) == listing) << "run " << run << ": listing";
    EXPECT_FALSE(FileExists(Path("area/FILES.$$$"))) << "run " << run << ": work file";
  }
}

// The working directory on the full disk too: the work file's room is free again before the
// report is logged there, so every run ends with the whole report of its first failure.
TEST_F(SwapTest, AFullDiskUnderTheWorkingDirectoryGetsTheWholeReport) {
  MakeDir(Path("wd"));
  if (geteuid() != 0 || mount("tmpfs", Path("wd").c_str(), "tmpfs", 0, "size=2m,mode=0755") != 0) {
    GTEST_SKIP() << "a small file system needs root and a tmpfs mount";
  }
  mounted_ = Path("wd");
  MakeDir(Path("wd/area"));
  const std::string listing = BigListing(1200 * 1024);
  WriteFile(Path("wd/area/FILES.BBS"), listing);
  WriteFile(Path("wd/AREALIST.CTL"), "area\r\n");
  for (int run = 1; run <= 3; ++run) {
    RunResult result = RunQuandel({Path("wd"), {"-q"}, {}, ""});
    std::string label = "run " + std::to_string(run);
    EXPECT_EQ(result.ExitCode, 2) << label << ": " << result.Out;
    EXPECT_EQ(result.Err.substr(0, result.Err.rfind(" at ")),
              "Processing AREA\\FILES.BBS\n"
              "AREA\\FILES.$$$: No space left on device: the new listing cannot be written\n"
              "I/O Error 101\nDisk write error")
        << label;
    EXPECT_EQ(result.Out, "") << label;
    std::string log = ReadFile(Path("wd/QUANDEL.ERR"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * run) << label << ": " << log;
    EXPECT_NE(log.find("  Disk write error at "), std::string::npos) << label;
    EXPECT_TRUE(ReadFile(Path("wd/area/FILES.BBS")) == listing) << label << ": listing";
    EXPECT_FALSE(FileExists(Path("wd/area/FILES.$$$"))) << label << ": work file";
  }
}

TEST_F(SwapTest, ASecondRunAtOnceTouchesNothingAndSaysSo) {
  const std::string listing = BigListing(8 * 1024 * 1024);
  WriteFile(Path("FILES.BBS"), listing);
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  // The first run is held in the middle of its rewrite until the second has ended.
  RunPause pause = {"/FILES.$$$", true};
  int first = StartQuandel({dir_, {}, {}, ""}, &pause);
  ASSERT_TRUE(AwaitPause(pause.Fd)) << "the first run began its rewrite";
  ASSERT_TRUE(FileExists(Path("FILES.$$$"))) << "the first run began its rewrite";
  RunResult second = Run();
  ReleasePause(pause.Fd);
  RunResult result = FinishQuandel({dir_, {}, {}, ""}, first, &pause);
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_EQ(second.Out, "");
  EXPECT_EQ(second.Err, "AREALIST.CTL is in use by another run: nothing done\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_TRUE(ReadFile(Path("FILES.BAK")) == listing) << "the original bytes kept";
  auto lines = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n'));
  EXPECT_EQ(ReadFile(Path("FILES.BBS")).size(), listing.size() - 2 * lines)
      << "the new listing whole: every counter loses two blanks";
}

// Two control files in two working directories that name one area: while one run rewrites
// it, the other waits, and past its wait leaves the area to the first with a problem line.
TEST_F(SwapTest, AnAreaInUseByARunFromAnotherControlFileIsLeftToIt) {
  const std::string listing = BigListing(1024 * 1024);
  MakeDir(Path("area"));
  MakeDir(Path("one"));
  MakeDir(Path("two"));
  WriteFile(Path("area/FILES.BBS"), listing);
  WriteFile(Path("one/AREALIST.CTL"), Path("area") + "\r\n");
  WriteFile(Path("two/AREALIST.CTL"), Path("area") + "\r\n");
  RunPause pause = {"/area/FILES.$$$", true};
  RunRequest first_request{Path("one"), {}, {}, ""};
  int first = StartQuandel(first_request, &pause);
  ASSERT_TRUE(AwaitPause(pause.Fd)) << "the first run began its rewrite";
  RunResult second = RunQuandel({Path("two"), {}, {}, ""});
  ReleasePause(pause.Fd);
  RunResult result = FinishQuandel(first_request, first, &pause);
  std::string area = Path("area");
  for (char& ch : area) ch = ch == '/' ? '/' : static_cast<char>(std::toupper(ch));
  EXPECT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_EQ(second.Err, area + "\\FILES.BBS is in use by another run\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_TRUE(ReadFile(Path("area/FILES.BAK")) == listing) << "the original bytes kept";
  auto lines = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n'));
  EXPECT_EQ(ReadFile(Path("area/FILES.BBS")).size(), listing.size() - 2 * lines);
  EXPECT_FALSE(FileExists(Path("area/FILES.$$$")));
}

// The same two runs at once, as they come: both end well, the listing is whole and new, and
// the backup is a file of its own with the original or the first run's whole listing.
TEST_F(SwapTest, TwoRunsAtOnceOverOneAreaKeepEveryListingWhole) {
  const std::string listing = BigListing(4 * 1024 * 1024);
  auto lines = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n'));
  const std::size_t spaced_size = listing.size() - 2 * lines;
  MakeDir(Path("area"));
  MakeDir(Path("one"));
  MakeDir(Path("two"));
  WriteFile(Path("one/AREALIST.CTL"), Path("area") + "\r\n");
  WriteFile(Path("two/AREALIST.CTL"), Path("area") + "\r\n");
  for (int round = 1; round <= 5; ++round) {
    std::string label = "round " + std::to_string(round);
    WriteFile(Path("area/FILES.BBS"), listing);
    unlink(Path("area/FILES.BAK").c_str());
    RunRequest one{Path("one"), {}, {}, ""};
    RunRequest two{Path("two"), {}, {}, ""};
    int first = StartQuandel(one);
    int second = StartQuandel(two);
    RunResult a = FinishQuandel(one, first);
    RunResult b = FinishQuandel(two, second);
    EXPECT_EQ(a.ExitCode, 0) << label << ": " << a.Err;
    EXPECT_EQ(b.ExitCode, 0) << label << ": " << b.Err;
    EXPECT_EQ(ReadFile(Path("area/FILES.BBS")).size(), spaced_size) << label;
    std::string backup = ReadFile(Path("area/FILES.BAK"));
    EXPECT_TRUE(backup == listing || backup.size() == spaced_size) << label;
    struct stat listing_info, backup_info;
    ASSERT_EQ(stat(Path("area/FILES.BBS").c_str(), &listing_info), 0);
    ASSERT_EQ(stat(Path("area/FILES.BAK").c_str(), &backup_info), 0);
    EXPECT_NE(listing_info.st_ino, backup_info.st_ino) << label << ": two files";
    EXPECT_FALSE(FileExists(Path("area/FILES.$$$"))) << label;
  }
}

}  // namespace
