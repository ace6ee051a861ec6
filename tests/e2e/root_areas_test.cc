// Run as root over areas that other users can write: each area is worked inside its own
// directory, with its owner's rights, links are followed only where their owners match, and
// nothing one user puts in an area stops the areas after it. The other user is nobody, acting
// through setpriv.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "e2e/run_binary.h"

namespace {

const std::string kListing = "TOOLS.ZIP     [ 5]Tools\r\nOK.ZIP        [1] ok\r\n";
const std::string kSpaced = "TOOLS.ZIP     [5] Tools\r\nOK.ZIP        [1] ok\r\n";
const std::string kSecret = "root's secret\n";
constexpr uid_t kNobody = 65534;

class RootAreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as root over another user's areas";
    if (system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    dir_ = MakeTempDir();
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // A place of root's alone, and an area of root's that comes after the others.
    MakeDir(Path("root-only"));
    ASSERT_EQ(chmod(Path("root-only").c_str(), 0700), 0);
    WriteFile(Path("root-only/secret.txt"), kSecret);
    ASSERT_EQ(chmod(Path("root-only/secret.txt").c_str(), 0600), 0);
    MakeDir(Path("bbs"));
    MakeDir(Path("bbs/bob"));
    WriteFile(Path("bbs/bob/FILES.BBS"), kListing);
  }
  void TearDown() override {
    if (!dir_.empty()) (void)!system(("chmod -R u+rwx " + dir_ + "; rm -rf " + dir_).c_str());
  }

  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // A directory of nobody's, as a BBS user's upload area.
  void MakeUsersArea(const std::string& name) {
    MakeDir(Path(name));
    ASSERT_EQ(chown(Path(name).c_str(), kNobody, kNobody), 0);
  }
  // Runs a shell command in the tree as nobody.
  bool AsNobody(const std::string& command) {
    std::string line = "cd '" + dir_ + "' && setpriv --reuid=" + std::to_string(kNobody) +
                       " --regid=" + std::to_string(kNobody) + " --clear-groups sh -c '" + command +
                       "'";
    return system(line.c_str()) == 0;
  }
  RunResult Run(const std::string& control, std::map<std::string, std::string> env = {}) {
    WriteFile(Path("AREALIST.CTL"), control);
    return RunQuandel({dir_, {}, env, ""});
  }
  uid_t OwnerOf(const std::string& name) {
    struct stat info;
    return lstat(Path(name).c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
  }
  bool IsLink(const std::string& name) {
    struct stat info;
    return lstat(Path(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  std::string dir_;
};

TEST_F(RootAreasTest, AUsersAreaIsWorkedWithTheirRightsAndReadsNothingOfRoots) {
  MakeUsersArea("bbs/alice");
  ASSERT_TRUE(
      AsNobody("printf \"TOOLS.ZIP     [ 5]Tools\\r\\nOK.ZIP        [1] ok\\r\\n\" "
               ">bbs/alice/FILES.BBS"));
  // A link to a file that only root may read.
  MakeUsersArea("bbs/secret");
  ASSERT_TRUE(AsNobody("ln -s ../../root-only/secret.txt bbs/secret/FILES.BBS"));
  // Root's listing in the user's area, which the user may not read.
  MakeUsersArea("bbs/unreadable");
  WriteFile(Path("bbs/unreadable/FILES.BBS"), kListing);
  ASSERT_EQ(chmod(Path("bbs/unreadable/FILES.BBS").c_str(), 0600), 0);

  RunResult result = Run("bbs/alice\r\nbbs/secret\r\nbbs/unreadable\r\nbbs/bob\r\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err,
            "BBS/SECRET\\FILES.BBS not found\n"
            "BBS/UNREADABLE\\FILES.BBS not found\n");
  EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), kSpaced);
  EXPECT_EQ(OwnerOf("bbs/alice/FILES.BBS"), kNobody) << "the user's new listing";
  EXPECT_EQ(OwnerOf("bbs/alice/FILES.BAK"), kNobody);
  EXPECT_TRUE(IsLink("bbs/secret/FILES.BBS")) << "left as it was";
  EXPECT_FALSE(FileExists(Path("bbs/secret/FILES.BAK")));
  EXPECT_EQ(ReadFile(Path("root-only/secret.txt")), kSecret);
  EXPECT_EQ(ReadFile(Path("bbs/unreadable/FILES.BBS")), kListing);
  EXPECT_FALSE(FileExists(Path("bbs/unreadable/FILES.BAK")));
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced) << "root's own area after them";
  EXPECT_EQ(OwnerOf("bbs/bob/FILES.BBS"), 0u);
}

// The rehearsal reads each area as the run does, with its owner's rights: what the user may
// not read is not found, and nothing of it is shown.
TEST_F(RootAreasTest, ARehearsalReadsAUsersAreaWithTheirRightsAlone) {
  MakeUsersArea("bbs/alice");
  ASSERT_TRUE(AsNobody("printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >bbs/alice/FILES.BBS"));
  MakeUsersArea("bbs/secret");
  ASSERT_TRUE(AsNobody("ln -s ../../root-only/secret.txt bbs/secret/FILES.BBS"));
  MakeUsersArea("bbs/unreadable");
  WriteFile(Path("bbs/unreadable/FILES.BBS"), "ROOTS.ZIP     [ 1]root's own\r\n");
  ASSERT_EQ(chmod(Path("bbs/unreadable/FILES.BBS").c_str(), 0600), 0);
  WriteFile(Path("AREALIST.CTL"), "bbs/alice\r\nbbs/secret\r\nbbs/unreadable\r\nbbs/bob\r\n");

  RunResult result = RunQuandel({dir_, {"--dry-run"}, {}, ""});
  EXPECT_EQ(result.ExitCode, 2) << "areas not found: " << result.Err;
  EXPECT_EQ(result.Err,
            "BBS/SECRET\\FILES.BBS not found\n"
            "BBS/UNREADABLE\\FILES.BBS not found\n"
            "2 download entries would be spaced\n");
  const std::string spaced = "-TOOLS.ZIP     [ 5]Tools\r\n+TOOLS.ZIP     [5] Tools\r\n";
  EXPECT_EQ(result.Out, "--- bbs/alice/FILES.BBS\n+++ bbs/alice/FILES.BBS\n@@ -1 +1 @@\n" + spaced +
                            "--- bbs/bob/FILES.BBS\n+++ bbs/bob/FILES.BBS\n@@ -1,2 +1,2 @@\n" +
                            spaced + " OK.ZIP        [1] ok\r\n");
  EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), "TOOLS.ZIP     [ 5]Tools\r\n");
  EXPECT_FALSE(FileExists(Path("bbs/alice/FILES.BAK")));
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kListing);
  EXPECT_FALSE(FileExists(Path("QUANDEL.LCK")));
}

// In a directory that everyone may write, a link under the name as written (which is tried
// first) is passed over for the real directory of another case.
TEST_F(RootAreasTest, AnUpperCaseTwinInASharedDirectoryIsPassedOver) {
  MakeDir(Path("pub"));
  ASSERT_EQ(chmod(Path("pub").c_str(), 01777), 0);
  MakeDir(Path("pub/bob"));
  WriteFile(Path("pub/bob/FILES.BBS"), kListing);
  MakeDir(Path("elsewhere"));
  WriteFile(Path("elsewhere/FILES.BBS"), kListing);
  ASSERT_EQ(chmod(Path("elsewhere/FILES.BBS").c_str(), 0600), 0);
  ASSERT_TRUE(AsNobody("ln -s ../elsewhere pub/BOB"));
  RunResult result = Run("C:\\PUB\\BOB\r\n", {{"QUANDEL_DRIVE_C", dir_}});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(ReadFile(Path("pub/bob/FILES.BBS")), kSpaced);
  EXPECT_EQ(ReadFile(Path("elsewhere/FILES.BBS")), kListing);
  EXPECT_FALSE(FileExists(Path("elsewhere/FILES.BAK")));
}

// Nothing a user puts under the program's own names, or as a listing that is a link, stops the
// night: the areas after theirs are still rewritten, and run after run.
TEST_F(RootAreasTest, NothingInAUsersAreaStopsTheAreasAfterIt) {
  struct Case {
    const char* Label;
    const char* Make;     // as nobody, in the user's area
    const char* Problem;  // the problem line, nullptr: the user's area is rewritten
  };
  const Case cases[] = {
      {"a directory as the work file", "mkdir FILES.\\$\\$\\$",
       "BBS/ALICE\\FILES.$$$ is a directory: the area is left as it is\n"},
      {"a FIFO as the work file", "mkfifo FILES.\\$\\$\\$",
       "BBS/ALICE\\FILES.$$$ is not a regular file: the area is left as it is\n"},
      {"a read-only work file", "touch FILES.\\$\\$\\$ && chmod 444 FILES.\\$\\$\\$",
       "BBS/ALICE\\FILES.$$$ is a read-only file: the area is left as it is\n"},
      {"a backup that links to root's file", "ln -s ../../root-only/secret.txt FILES.BAK", nullptr},
      {"a dangling backup link", "ln -s nowhere FILES.BAK", nullptr},
      {"a listing that links to the user's own file",
       "mv FILES.BBS real.txt && "
       "ln -s real.txt FILES.BBS",
       nullptr},
  };
  for (const Case& c : cases) {
    MakeUsersArea("bbs/alice");
    ASSERT_TRUE(AsNobody("cd bbs/alice && printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >FILES.BBS && " +
                         std::string(c.Make)))
        << c.Label;
    for (int night = 1; night <= 2; ++night) {
      WriteFile(Path("bbs/bob/FILES.BBS"), kListing);
      RunResult result = Run("bbs/alice\r\nbbs/bob\r\n");
      std::string label = std::string(c.Label) + ", night " + std::to_string(night);
      EXPECT_EQ(result.ExitCode, 0) << label << ": " << result.Err;
      EXPECT_EQ(result.Err, c.Problem == nullptr ? "" : c.Problem) << label;
      EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced) << label << ": the area after it";
      if (c.Problem == nullptr) {
        EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), "TOOLS.ZIP     [5] Tools\r\n") << label;
      }
    }
    EXPECT_EQ(ReadFile(Path("root-only/secret.txt")), kSecret) << c.Label;
    (void)!system(("rm -rf " + Path("bbs/alice")).c_str());
  }
}

// The user swaps their area's directory for a link to another area while the run is held
// just before it makes the work file: the run's steps stay in the directory it opened.
TEST_F(RootAreasTest, ADirectorySwappedDuringTheRunMovesNoStepElsewhere) {
  MakeUsersArea("bbs/alice");
  MakeUsersArea("bbs/alice/files");
  const std::string alices = "ALICE.ZIP     [ 7]Alice's\r\n";
  WriteFile(Path("bbs/alice/files/FILES.BBS"), alices);
  ASSERT_EQ(chown(Path("bbs/alice/files/FILES.BBS").c_str(), kNobody, kNobody), 0);
  WriteFile(Path("bbs/bob/FILES.BAK"), "bob's old backup");
  WriteFile(Path("AREALIST.CTL"), "bbs/alice/files\r\n");
  RunRequest request{dir_, {}, {}, ""};
  RunPause pause{"/bbs/alice/files/FILES.$$$"};
  int pid = StartQuandel(request, &pause);
  ASSERT_TRUE(AwaitPause(pause.Fd)) << "held before the work file";
  ASSERT_TRUE(AsNobody("cd bbs/alice && mv files files.real && ln -s ../bob files"));
  ReleasePause(pause.Fd);
  RunResult result = FinishQuandel(request, pid, &pause);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadFile(Path("bbs/alice/files.real/FILES.BBS")), "ALICE.ZIP     [7] Alice's\r\n");
  EXPECT_EQ(ReadFile(Path("bbs/alice/files.real/FILES.BAK")), alices);
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kListing) << "bob's listing untouched";
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BAK")), "bob's old backup");
  EXPECT_FALSE(FileExists(Path("bbs/bob/FILES.$$$")));
}

// A user who may only read the control file holds a lock on it: the run goes on regardless.
TEST_F(RootAreasTest, AReaderOfTheControlFileCannotStopTheRun) {
  WriteFile(Path("AREALIST.CTL"), "bbs/bob\r\n");
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  if (holder == 0) {
    char byte = 'n';
    if (setgid(kNobody) == 0 && setuid(kNobody) == 0) {
      int fd = open(Path("AREALIST.CTL").c_str(), O_RDONLY);
      if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) byte = 'y';
    }
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y') << "nobody holds the control file";
  RunResult result = Run("bbs/bob\r\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// In a working directory that everyone may write, a log planted as a link to root's file is
// not written: the report stays on standard error.
TEST_F(RootAreasTest, ALogPlantedAsALinkIsNotWritten) {
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  WriteFile(Path("root-only/config"), "root's\n");
  ASSERT_EQ(chmod(Path("root-only").c_str(), 0755), 0);
  ASSERT_TRUE(AsNobody("ln -s root-only/config QUANDEL.ERR"));
  // A fatal end: the sysop's read-only backup cannot be deleted.
  WriteFile(Path("bbs/bob/FILES.BAK"), "old");
  ASSERT_EQ(chmod(Path("bbs/bob/FILES.BAK").c_str(), 0444), 0);
  RunResult result = Run("bbs/bob\r\n");
  EXPECT_EQ(result.ExitCode, 2) << result.Out;
  EXPECT_NE(result.Err.find("DOS Error 5\n"), std::string::npos) << result.Err;
  EXPECT_EQ(ReadFile(Path("root-only/config")), "root's\n");
  EXPECT_TRUE(IsLink("QUANDEL.ERR"));
}

}  // namespace
