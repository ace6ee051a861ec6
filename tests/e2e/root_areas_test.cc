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

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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
    if (!dir_.empty())
      (void)!system(("chmod -R u+rwx " + dir_ + "; rm -rf " + dir_ + " " + dir_ + "-bin").c_str());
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
  // Runs take in a child that acts as nobody and keeps what it took (open files, their locks)
  // until Release; true when take did.
  bool HoldAsNobody(const std::function<bool()>& take) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) return false;
    holder_ = fork();
    if (holder_ == 0) {
      char byte = setgid(kNobody) == 0 && setuid(kNobody) == 0 && take() ? 'y' : 'n';
      (void)!write(ready_[1], &byte, 1);
      (void)!read(done_[0], &byte, 1);
      _exit(0);
    }
    char byte = 0;
    return read(ready_[0], &byte, 1) == 1 && byte == 'y';
  }
  void Release() {
    (void)!write(done_[1], "x", 1);
    waitpid(holder_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) close(fd);
  }
  uid_t OwnerOf(const std::string& name) {
    struct stat info;
    return lstat(Path(name).c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
  }
  bool IsLink(const std::string& name) {
    struct stat info;
    return lstat(Path(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }
  // The program run by nobody instead of root.
  // The program as nobody, run from copies of it and of its test shims where nobody may run
  // them: the checkout and its build may be root's alone.
  RunRequest ByNobody(std::map<std::string, std::string> env = {}) {
    std::string bin = dir_ + "-bin";
    if (!FileExists(bin + "/quandel")) {
      std::string copy = "mkdir -p '" + bin + "' && chmod 755 '" + bin + "' && cp '" +
                         QUANDEL_BINARY + "' '" + QUANDEL_PAUSE_SHIM + "' '" + QUANDEL_FAULT_SHIM +
                         "' '" + bin + "/'";
      EXPECT_EQ(system(copy.c_str()), 0) << copy;
    }
    return {dir_,
            {},
            env,
            "LD_PRELOAD=${LD_PRELOAD:+" + bin +
                "/${LD_PRELOAD##*/}} exec setpriv --reuid=65534 "
                "--regid=65534 --clear-groups '" +
                bin + "/quandel'"};
  }
  // A fatal end in root's own area: its read-only backup cannot be deleted.
  void MakeFatalEnd() {
    WriteFile(Path("bbs/bob/FILES.BAK"), "old");
    ASSERT_EQ(chmod(Path("bbs/bob/FILES.BAK").c_str(), 0444), 0);
  }

  std::string dir_;
  pid_t holder_ = -1;
  int ready_[2] = {-1, -1};
  int done_[2] = {-1, -1};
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
            "BBS/SECRET\\FILES.BBS cannot be read: Permission denied\n"
            "BBS/UNREADABLE\\FILES.BBS cannot be read: Permission denied\n");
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

// Areas of two users and root's wait together for their swaps, each open with its directory,
// which only its owner may enter: every step of each, the swap included, has its own owner's
// rights, whichever area was opened last.
TEST_F(RootAreasTest, AreasOfSeveralOwnersInOneGroupHaveEachTheirOwnersRights) {
  const uid_t owners[] = {kNobody, 0, kNobody - 1};
  const char* names[] = {"bbs/nobody", "bbs/root", "bbs/other"};
  std::string control;
  for (int i = 0; i < 3; ++i) {
    MakeDir(Path(names[i]));
    WriteFile(Path(names[i]) + "/FILES.BBS", kListing);
    WriteFile(Path(names[i]) + "/FILES.BAK", "older backup\r\n");
    for (const char* leaf : {"", "/FILES.BBS", "/FILES.BAK"})
      ASSERT_EQ(chown((Path(names[i]) + leaf).c_str(), owners[i], owners[i]), 0);
    ASSERT_EQ(chmod(Path(names[i]).c_str(), 0700), 0);
    control += std::string(names[i]) + "\r\n";
  }
  for (const char* group : {"64", "1"}) {
    for (int i = 0; i < 3; ++i) WriteFile(Path(names[i]) + "/FILES.BBS", kListing);
    RunResult result = Run(control, {{"QUANDEL_GROUP_AREAS", group}});
    EXPECT_EQ(result.ExitCode, 0) << group << "\n" << result.Err;
    EXPECT_EQ(result.Err, "") << group;
    for (int i = 0; i < 3; ++i) {
      std::string area = names[i];
      EXPECT_EQ(ReadFile(Path(area + "/FILES.BBS")), kSpaced) << area << ", groups of " << group;
      EXPECT_EQ(ReadFile(Path(area + "/FILES.BAK")), kListing) << area;
      EXPECT_EQ(OwnerOf(area + "/FILES.BBS"), owners[i]) << area;
      EXPECT_FALSE(FileExists(Path(area + "/FILES.$$$"))) << area;
    }
  }
}

// The rehearsal reads each area as the run does, with its owner's rights: what the user may
// not read cannot be read, and nothing of it is shown.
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
  EXPECT_EQ(result.ExitCode, 1) << "some listings would change: " << result.Err;
  EXPECT_EQ(result.Err,
            "BBS/SECRET\\FILES.BBS cannot be read: Permission denied\n"
            "BBS/UNREADABLE\\FILES.BBS cannot be read: Permission denied\n"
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
      EXPECT_EQ(result.ExitCode, c.Problem == nullptr ? 0 : 23) << label << ": " << result.Err;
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

// fs.protected_hardlinks set for as long as the value lives, and the host's own value given
// back after it; Ok is false where it cannot be set.
struct HardlinkProtection {
  explicit HardlinkProtection(const char* value) {
    std::string old = ReadFile(kPath);
    if (old.empty()) return;
    saved = old;
    WriteFile(kPath, value);
    Ok = ReadFile(kPath) == std::string(value) + "\n";
  }
  ~HardlinkProtection() {
    if (!saved.empty()) WriteFile(kPath, saved);
  }
  static constexpr const char* kPath = "/proc/sys/fs/protected_hardlinks";
  std::string saved;
  bool Ok = false;
};

// Where the host lets users link what is not theirs, a user gives a link of root's a second
// name in an area. Its text is relative and goes on through a link of the user's to a file of
// root's that only the path to it hides. In the user's own area the second name of root's
// link is not taken; in a shared area of root's the user's link on the way is not followed.
TEST_F(RootAreasTest, ASecondNameOfRootsLinkLeadsNowhereThroughAUsersLink) {
  HardlinkProtection unprotected("0");
  if (!unprotected.Ok) GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
  WriteFile(Path("root-only/hidden.txt"), kListing);
  ASSERT_EQ(chmod(Path("root-only/hidden.txt").c_str(), 0644), 0);
  // A system link of root's, with a relative text.
  MakeDir(Path("sys"));
  ASSERT_EQ(symlink("conf/hidden.txt", Path("sys/hidden").c_str()), 0);
  MakeUsersArea("bbs/alice");
  MakeDir(Path("pub"));
  ASSERT_EQ(chmod(Path("pub").c_str(), 01777), 0);
  for (const char* area : {"bbs/alice", "pub"}) {
    std::string to_root = std::string(area) == "pub" ? "../root-only" : "../../root-only";
    ASSERT_TRUE(AsNobody("ln -P sys/hidden " + std::string(area) + "/FILES.BBS && ln -s " +
                         to_root + " " + area + "/conf"))
        << area;
    struct stat info;
    ASSERT_EQ(lstat(Path(std::string(area) + "/FILES.BBS").c_str(), &info), 0);
    ASSERT_TRUE(S_ISLNK(info.st_mode) && info.st_uid == 0 && info.st_nlink > 1) << area;
  }
  RunResult result = Run("bbs/alice\r\npub\r\nbbs/bob\r\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err,
            "BBS/ALICE\\FILES.BBS not found\n"
            "PUB\\FILES.BBS not found\n");
  for (const char* area : {"bbs/alice", "pub"}) {
    EXPECT_TRUE(IsLink(std::string(area) + "/FILES.BBS")) << area << ": left as it was";
    EXPECT_FALSE(FileExists(Path(std::string(area) + "/FILES.BAK"))) << area;
  }
  EXPECT_EQ(ReadFile(Path("root-only/hidden.txt")), kListing);
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced) << "the area after them";
}

// A backup that is a second name of root's file is taken away as a name: root's file keeps
// its text, and the night goes on as if the backup were the user's.
TEST_F(RootAreasTest, ABackupThatIsASecondNameOfRootsFileGoesAsAName) {
  HardlinkProtection unprotected("0");
  if (!unprotected.Ok) GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
  // Root's file in a place that anyone may pass through, which nobody may read.
  WriteFile(Path("shadow"), kSecret);
  ASSERT_EQ(chmod(Path("shadow").c_str(), 0600), 0);
  MakeUsersArea("bbs/alice");
  ASSERT_TRUE(
      AsNobody("printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >bbs/alice/FILES.BBS && "
               "ln -P shadow bbs/alice/FILES.BAK"));
  RunResult result = Run("bbs/alice\r\nbbs/bob\r\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(ReadFile(Path("shadow")), kSecret);
  EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BAK")), "TOOLS.ZIP     [ 5]Tools\r\n");
  EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), "TOOLS.ZIP     [5] Tools\r\n");
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced) << "the area after it";
}

// Links of root's own are followed through a chain of eight, and no further; a chain whose
// second link is a user's is not followed to root's file, though root owns the first.
TEST_F(RootAreasTest, EveryLinkOfAListingsChainIsHeldToTheRule) {
  struct Case {
    const char* Area;
    int Links;            // root's links in a row from FILES.BBS to the listing
    bool UsersSecond;     // the second link is nobody's
    const char* Problem;  // nullptr: the listing is read through them
  };
  const Case cases[] = {
      {"bbs/eight", 8, false, nullptr},
      {"bbs/nine", 9, false, "BBS/NINE\\FILES.BBS not found\n"},
      {"bbs/second", 2, true, "BBS/SECOND\\FILES.BBS not found\n"},
  };
  MakeDir(Path("chains"));
  ASSERT_EQ(chmod(Path("chains").c_str(), 01777), 0);
  std::string control;
  for (const Case& c : cases) {
    MakeDir(Path(c.Area));
    std::string leaf = std::string(c.Area).substr(4);
    std::string listing = "chains/" + leaf + ".txt";
    WriteFile(Path(listing), kListing);
    for (int i = 0; i < c.Links; ++i) {
      std::string from =
          i == 0 ? std::string(c.Area) + "/FILES.BBS" : "chains/" + leaf + "." + std::to_string(i);
      std::string to = i + 1 == c.Links ? leaf + ".txt" : leaf + "." + std::to_string(i + 1);
      if (i == 0) to = "../../chains/" + to;
      if (i == 1 && c.UsersSecond) {
        ASSERT_TRUE(AsNobody("ln -s " + to + " " + from)) << from;
      } else {
        ASSERT_EQ(symlink(to.c_str(), Path(from).c_str()), 0) << from;
      }
    }
    control += std::string(c.Area) + "\r\n";
  }
  RunResult result = Run(control);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  std::string problems;
  for (const Case& c : cases) {
    std::string area = c.Area;
    if (c.Problem != nullptr) {
      problems += c.Problem;
      EXPECT_TRUE(IsLink(area + "/FILES.BBS")) << area << ": left as it was";
      EXPECT_FALSE(FileExists(Path(area + "/FILES.BAK"))) << area;
    } else {
      EXPECT_EQ(ReadFile(Path(area + "/FILES.BBS")), kSpaced) << area;
      EXPECT_TRUE(IsLink(area + "/FILES.BAK")) << area << ": the link itself is the backup";
    }
    EXPECT_EQ(ReadFile(Path("chains/" + area.substr(4) + ".txt")), kListing) << area;
  }
  EXPECT_EQ(result.Err, problems);
}

// A user's area whose directory has a default ACL, and a listing with an ACL of its own: the
// new listing has the listing's ACL, the one the old listing kept as the backup has.
TEST_F(RootAreasTest, TheNewListingKeepsTheListingsAcl) {
  if (system("setfacl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setfacl";
  MakeUsersArea("bbs/alice");
  ASSERT_TRUE(AsNobody(
      "cd bbs/alice && printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >FILES.BBS && chmod 600 "
      "FILES.BBS && setfacl -m u:65533:r--,g:65532:rw- FILES.BBS && setfacl -d -m u:65531:rwx ."))
      << "no ACLs on the file system of " << dir_;
  auto acl = [&](const std::string& name) {
    std::string out = Path("acl.out");
    int code = system(("getfacl -n --omit-header " + Path(name) + " >" + out).c_str());
    return code == 0 ? ReadFile(out) : "getfacl failed";
  };
  const std::string listings = acl("bbs/alice/FILES.BBS");
  ASSERT_EQ(listings,
            "user::rw-\nuser:65533:r--\ngroup::---\ngroup:65532:rw-\nmask::rw-\nother::---\n\n");
  RunResult result = Run("bbs/alice\r\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), "TOOLS.ZIP     [5] Tools\r\n");
  EXPECT_EQ(acl("bbs/alice/FILES.BBS"), listings);
  EXPECT_EQ(acl("bbs/alice/FILES.BAK"), listings);
  EXPECT_EQ(OwnerOf("bbs/alice/FILES.BBS"), kNobody);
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
  bool held = HoldAsNobody([&] {
    int fd = open(Path("AREALIST.CTL").c_str(), O_RDONLY);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  });
  if (!held) Release();
  ASSERT_TRUE(held) << "nobody holds the control file";
  RunResult result = Run("bbs/bob\r\n");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced);
  Release();
}

// In a directory that everyone may write, names that differ only in case are never guessed
// between: the one of the directory's owner (root) is taken, and where none or several are
// theirs the area is left with a line naming every entry and its owner.
TEST_F(RootAreasTest, NamesThatDifferOnlyInCaseInASharedDirectoryAreNotGuessedBetween) {
  constexpr uid_t kAlice = 4321;  // a user without a name: shown by number
  MakeDir(Path("pub"));
  ASSERT_EQ(chmod(Path("pub").c_str(), 01777), 0);
  // Alice's area and its upper-case twin of nobody's, which comes first in byte order.
  MakeDir(Path("pub/bob"));
  WriteFile(Path("pub/bob/FILES.BBS"), kListing);
  ASSERT_EQ(chown(Path("pub/bob").c_str(), kAlice, kAlice), 0);
  ASSERT_EQ(chown(Path("pub/bob/FILES.BBS").c_str(), kAlice, kAlice), 0);
  ASSERT_TRUE(AsNobody("mkdir pub/BOB && printf \"NOBODY.ZIP    [ 1]x\\r\\n\" >pub/BOB/FILES.BBS"));
  // Root's area beside nobody's twin of it.
  MakeDir(Path("pub/Twin"));
  WriteFile(Path("pub/Twin/FILES.BBS"), kListing);
  ASSERT_TRUE(
      AsNobody("mkdir pub/TWIN && printf \"NOBODY.ZIP    [ 1]x\\r\\n\" >pub/TWIN/FILES.BBS"));
  // Root's shared area with root's listing and backup, and nobody's planted beside them.
  MakeDir(Path("pub/area"));
  ASSERT_EQ(chmod(Path("pub/area").c_str(), 01777), 0);
  WriteFile(Path("pub/area/files.bbs"), kListing);
  WriteFile(Path("pub/area/files.bak"), "root's old backup");
  const std::string planted = "PLANTED.ZIP   [ 9]planted\r\n";
  ASSERT_TRUE(
      AsNobody("printf \"PLANTED.ZIP   [ 9]planted\\r\\n\" >pub/area/FILES.BBS && "
               "printf planted >pub/area/FILES.BAK"));
  // A shared area with two listings, neither root's.
  MakeDir(Path("pub/both"));
  ASSERT_EQ(chmod(Path("pub/both").c_str(), 01777), 0);
  ASSERT_TRUE(AsNobody("printf \"PLANTED.ZIP   [ 9]planted\\r\\n\" >pub/both/FILES.BBS"));
  WriteFile(Path("pub/both/files.bbs"), kListing);
  ASSERT_EQ(chown(Path("pub/both/files.bbs").c_str(), kAlice, kAlice), 0);

  for (int night = 1; night <= 2; ++night) {
    std::string label = "night " + std::to_string(night);
    RunResult result = Run("pub/bob\r\npub/twin\r\npub/area\r\npub/both\r\n");
    EXPECT_EQ(result.ExitCode, 23) << label << ": " << result.Err;
    EXPECT_EQ(result.Err,
              "PUB/BOB is ambiguous: pub/BOB (nobody), pub/bob (4321): the area is left as it is\n"
              "PUB/BOTH\\FILES.BBS is ambiguous: pub/both/FILES.BBS (nobody), pub/both/files.bbs "
              "(4321): the area is left as it is\n")
        << label;
    EXPECT_EQ(ReadFile(Path("pub/bob/FILES.BBS")), kListing) << label;
    EXPECT_EQ(ReadFile(Path("pub/BOB/FILES.BBS")), "NOBODY.ZIP    [ 1]x\r\n") << label;
    EXPECT_EQ(ReadFile(Path("pub/Twin/FILES.BBS")), kSpaced) << label << ": root's twin";
    EXPECT_EQ(ReadFile(Path("pub/TWIN/FILES.BBS")), "NOBODY.ZIP    [ 1]x\r\n") << label;
    EXPECT_EQ(ReadFile(Path("pub/area/files.bbs")), kSpaced) << label << ": root's listing";
    EXPECT_EQ(ReadFile(Path("pub/area/files.bak")), night == 1 ? kListing : kSpaced) << label;
    EXPECT_EQ(OwnerOf("pub/area/files.bbs"), 0u) << label;
    EXPECT_EQ(ReadFile(Path("pub/area/FILES.BBS")), planted) << label << ": the planted one";
    EXPECT_EQ(ReadFile(Path("pub/area/FILES.BAK")), "planted") << label;
    EXPECT_FALSE(FileExists(Path("pub/area/FILES.$$$"))) << label;
    EXPECT_EQ(ReadFile(Path("pub/both/files.bbs")), kListing) << label;
    EXPECT_EQ(ReadFile(Path("pub/both/FILES.BBS")), planted) << label;
    EXPECT_FALSE(FileExists(Path("pub/both/files.bak"))) << label;
    EXPECT_FALSE(FileExists(Path("pub/both/FILES.BAK"))) << label;
  }
}

// A stranger's work file in shared areas, held with a lock, is no other run's: it is replaced
// at once, and only one the area's identity may not remove is left in the way, with its owner.
TEST_F(RootAreasTest, AStrangersLockedWorkFileInSharedAreasIsReplacedWithoutWaiting) {
  MakeDir(Path("pub"));
  ASSERT_EQ(chmod(Path("pub").c_str(), 01777), 0);
  const std::vector<std::string> areas = {"a", "b", "c", "d", "e", "ro"};
  std::string control;
  for (const std::string& area : areas) {
    MakeDir(Path("pub/" + area));
    ASSERT_EQ(chmod(Path("pub/" + area).c_str(), 01777), 0);
    WriteFile(Path("pub/" + area + "/FILES.BBS"), kListing);
    control += "pub/" + area + "\r\n";
  }
  bool held = HoldAsNobody([&] {
    for (const std::string& area : areas) {
      std::string work = Path("pub/" + area + "/FILES.$$$");
      int fd = open(work.c_str(), O_RDWR | O_CREAT | O_EXCL, area == "ro" ? 0444 : 0600);
      if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) return false;
    }
    return true;
  });
  if (!held) Release();
  ASSERT_TRUE(held) << "nobody holds a work file in every area";
  RunResult result = Run(control);
  Release();
  EXPECT_EQ(result.ExitCode, 23) << result.Err;
  EXPECT_EQ(result.Err,
            "PUB/RO\\FILES.$$$ is a read-only file owned by nobody: the area is left as it is\n");
  for (const std::string& area : areas) {
    std::string listing = "pub/" + area + "/FILES.BBS";
    EXPECT_EQ(ReadFile(Path(listing)), area == "ro" ? kListing : kSpaced) << listing;
    EXPECT_EQ(OwnerOf(listing), 0u) << listing;
  }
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

// What the owner of an area does to it leaves that area as it was, with a line that names the
// file and why, and the areas after it are done; the run ends with 23.
TEST_F(RootAreasTest, AnOwnerCannotEndTheNight) {
  struct Case {
    const char* Label;
    const char* Make;  // shell command of the owner's in the area, after the listing is made
    const char* Options;
    const char* Problem;  // nullptr: the area is rewritten
  };
  const Case cases[] = {
      {"an area the owner may not write", "chmod 555 .", "",
       "BBS/ALICE\\FILES.$$$: Permission denied: the area is left as it is\n"},
      {"an area the owner may not read, with -k", "chmod 311 .", "-k", nullptr},
      {"a directory as the backup", "mkdir FILES.BAK", "",
       "BBS/ALICE\\FILES.BAK is a directory: the area is left as it is\n"},
      {"a read-only backup", "touch FILES.BAK && chmod 444 FILES.BAK", "",
       "BBS/ALICE\\FILES.BAK is a read-only file: the area is left as it is\n"},
      {"a FIFO as the backup", "mkfifo FILES.BAK", "",
       "BBS/ALICE\\FILES.BAK is not a regular file: the area is left as it is\n"},
  };
  for (const Case& c : cases) {
    (void)!system(
        ("chmod -R u+rwx " + Path("bbs/alice") + " 2>/dev/null; rm -rf " + Path("bbs/alice"))
            .c_str());
    MakeUsersArea("bbs/alice");
    ASSERT_TRUE(AsNobody("cd bbs/alice && printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >FILES.BBS && " +
                         std::string(c.Make)))
        << c.Label;
    WriteFile(Path("bbs/bob/FILES.BBS"), kListing);
    WriteFile(Path("AREALIST.CTL"), "bbs/alice\r\nbbs/bob\r\n");
    RunResult result = RunQuandel({dir_, {c.Options}, {}, ""});
    EXPECT_EQ(result.ExitCode, c.Problem == nullptr ? 0 : 23) << c.Label << ": " << result.Err;
    EXPECT_EQ(result.Err, c.Problem == nullptr ? "" : c.Problem) << c.Label;
    EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced) << c.Label << ": the area after it";
    (void)!system(("chmod u+rwx " + Path("bbs/alice")).c_str());
    EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")),
              c.Problem == nullptr ? "TOOLS.ZIP     [5] Tools\r\n" : "TOOLS.ZIP     [ 5]Tools\r\n")
        << c.Label;
    EXPECT_FALSE(FileExists(Path("bbs/alice/FILES.$$$"))) << c.Label << ": no work file left";
  }
}

// A read-only listing becomes a read-only backup, which the next night may not delete: that
// night leaves the area as it is, and goes on.
TEST_F(RootAreasTest, AReadOnlyListingEndsNoNight) {
  MakeUsersArea("bbs/alice");
  ASSERT_TRUE(
      AsNobody("cd bbs/alice && printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >FILES.BBS && "
               "chmod 444 FILES.BBS"));
  for (int night = 1; night <= 2; ++night) {
    WriteFile(Path("bbs/bob/FILES.BBS"), kListing);
    RunResult result = Run("bbs/alice\r\nbbs/bob\r\n");
    std::string label = "night " + std::to_string(night);
    EXPECT_EQ(result.ExitCode, night == 1 ? 0 : 23) << label << ": " << result.Err;
    EXPECT_EQ(result.Err, night == 1 ? ""
                                     : "BBS/ALICE\\FILES.BAK is a read-only file: the area is left "
                                       "as it is\n")
        << label;
    EXPECT_EQ(ReadFile(Path("bbs/bob/FILES.BBS")), kSpaced) << label << ": the area after it";
    EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), "TOOLS.ZIP     [5] Tools\r\n") << label;
  }
}

// Where hard links to another's file are allowed (fs.protected_hardlinks 0), a user in a
// working directory that everyone may write gives root's file the log's name: the file is
// neither cut at its Ctrl-Z nor written, and the sysop is told that the report is not logged.
TEST_F(RootAreasTest, ALogThatIsASecondNameOfRootsFileIsNotWritten) {
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string roots = "root's own\x1A and more\n";
  WriteFile(Path("roots.conf"), roots);
  ASSERT_EQ(chmod(Path("roots.conf").c_str(), 0600), 0);
  // Set for the link alone, and set back before anything can end the test.
  const char* sysctl = "/proc/sys/fs/protected_hardlinks";
  std::string before = ReadFile(sysctl);
  {
    std::ofstream set(sysctl);
    set << "0\n";
  }
  if (ReadFile(sysctl) != "0\n") GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
  bool linked = AsNobody("ln roots.conf QUANDEL.ERR");
  {
    std::ofstream restore(sysctl);
    restore << before;
  }
  EXPECT_EQ(ReadFile(sysctl), before) << "fs.protected_hardlinks restored";
  ASSERT_TRUE(linked);
  MakeFatalEnd();
  RunResult result = Run("bbs/bob\r\n");
  EXPECT_EQ(result.ExitCode, 2) << result.Out;
  EXPECT_NE(result.Err.find("DOS Error 5\nFile access denied at "), std::string::npos)
      << result.Err;
  EXPECT_TRUE(result.Err.ends_with(
      "\nQUANDEL.ERR is not the runner's own file: the report is not logged\n"))
      << result.Err;
  EXPECT_EQ(ReadFile(Path("roots.conf")), roots);
}

// A FIFO under the log's name, there before the run or put there while the report opens the
// log, stalls nothing: the run ends with its report on standard error, lets go of its lock,
// and the next run is not kept out.
TEST_F(RootAreasTest, AFifoAsTheLogNeitherStallsTheReportNorKeepsTheLock) {
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  MakeFatalEnd();
  WriteFile(Path("AREALIST.CTL"), "bbs/bob\r\n");
  for (bool raced : {false, true}) {
    const char* label = raced ? "put there while the log opens" : "there before the run";
    if (!raced) {
      ASSERT_TRUE(AsNobody("mkfifo QUANDEL.ERR")) << label;
    }
    RunRequest request{dir_, {}, {}, ""};
    RunPause pause{"/QUANDEL.ERR"};
    int pid = StartQuandel(request, &pause);
    if (raced) {
      ASSERT_TRUE(AwaitPause(pause.Fd)) << label << ": held at the log's open";
      ASSERT_TRUE(AsNobody("mkfifo QUANDEL.ERR")) << label;
      ReleasePause(pause.Fd);
    }
    // A run stalled on the FIFO is let go by a reader, so that the test ends all the same.
    bool ended = false;
    for (int wait = 0; wait < 300 && !ended; ++wait) {
      siginfo_t info = {};
      ended = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      if (!ended) usleep(100'000);
    }
    int reader = -1;
    if (!ended) reader = open(Path("QUANDEL.ERR").c_str(), O_RDONLY | O_NONBLOCK);
    RunResult result = FinishQuandel(request, pid, &pause);
    if (reader >= 0) close(reader);
    EXPECT_TRUE(ended) << label << ": stalled on the FIFO";
    EXPECT_EQ(result.ExitCode, 2) << label << "\n" << result.Err;
    EXPECT_TRUE(result.Err.ends_with(
        "\nQUANDEL.ERR is not the runner's own file: the report is not logged\n"))
        << label << "\n"
        << result.Err;
    RunResult next = Run("bbs/bob\r\n");
    EXPECT_EQ(next.ExitCode, 2) << label << ": the next run, not kept out\n" << next.Err;
    struct stat info;
    EXPECT_TRUE(lstat(Path("QUANDEL.ERR").c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << label;
    unlink(Path("QUANDEL.ERR").c_str());
  }
}

// The sysop's account runs over a board directory of root's, where it cannot make QUANDEL.LCK:
// the control file itself is locked, and a second run at the same time is refused.
TEST_F(RootAreasTest, ARunThatCannotMakeItsLockFileLocksTheControlFile) {
  MakeUsersArea("bbs/alice");
  WriteFile(Path("AREALIST.CTL"), "bbs/alice\r\n");
  ASSERT_EQ(chmod(Path("AREALIST.CTL").c_str(), 0644), 0);
  for (bool roots_lock_file : {false, true}) {
    const char* label = roots_lock_file ? "root's lock file there" : "no lock file";
    if (roots_lock_file) {
      WriteFile(Path("QUANDEL.LCK"), "");
      ASSERT_EQ(chmod(Path("QUANDEL.LCK").c_str(), 0600), 0);
    }
    ASSERT_TRUE(AsNobody("printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >bbs/alice/FILES.BBS"));
    RunRequest first = ByNobody();
    RunPause pause{"/bbs/alice/FILES.$$$"};
    int pid = StartQuandel(first, &pause);
    ASSERT_TRUE(AwaitPause(pause.Fd)) << label << ": the first run held in its area";
    RunResult second = RunQuandel(ByNobody());
    EXPECT_EQ(second.ExitCode, 1) << label << "\n" << second.Err;
    EXPECT_EQ(second.Err, "AREALIST.CTL is in use by another run: nothing done\n") << label;
    ReleasePause(pause.Fd);
    RunResult result = FinishQuandel(first, pid, &pause);
    EXPECT_EQ(result.ExitCode, 0) << label << "\n" << result.Err;
    EXPECT_EQ(result.Err, "") << label;
    EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), "TOOLS.ZIP     [5] Tools\r\n") << label;
    EXPECT_EQ(FileExists(Path("QUANDEL.LCK")), roots_lock_file) << label;
    EXPECT_EQ(ReadFile(Path("AREALIST.CTL")), "bbs/alice\r\n") << label;
  }
}

// Where the control file cannot be locked either (a file system without locks, here a failing
// flock), the run goes on, unlocked, and says so.
TEST_F(RootAreasTest, ARunThatCanTakeNoLockSaysSoAndGoesOn) {
  MakeUsersArea("bbs/alice");
  WriteFile(Path("AREALIST.CTL"), "bbs/alice\r\n");
  ASSERT_EQ(chmod(Path("AREALIST.CTL").c_str(), 0644), 0);
  std::string log = Path("fault.log");
  WriteFile(log, "");
  ASSERT_EQ(chmod(log.c_str(), 0666), 0);
  std::map<std::string, std::string> env = {
      {"LD_PRELOAD", QUANDEL_FAULT_SHIM},
      {"FAULT_ROOT", dir_},
      {"FAULT_LOG", log},
      {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
  ASSERT_TRUE(AsNobody("printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >bbs/alice/FILES.BBS"));
  RunResult counted = RunQuandel(ByNobody(env));
  ASSERT_EQ(counted.ExitCode, 0) << counted.Err;
  // The number of the control file's flock among the run's file operations.
  std::string lock_at;
  std::istringstream lines(ReadFile(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" flock ") != std::string::npos && line.ends_with("AREALIST.CTL")) {
      lock_at = line.substr(0, line.find(' '));
    }
  }
  ASSERT_NE(lock_at, "") << ReadFile(log);
  ASSERT_TRUE(AsNobody("printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >bbs/alice/FILES.BBS"));
  env["FAULT_AT"] = lock_at;
  env["FAULT_ERRNO"] = std::to_string(ENOLCK);
  RunResult result = RunQuandel(ByNobody(env));
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "QUANDEL.LCK cannot be made (Permission denied): the run is not locked\n");
  EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), "TOOLS.ZIP     [5] Tools\r\n");
}

// A listing of mode 000 is named with the cause, for root over a user's area and for the user
// alike; the area is left as it is and the walk goes on.
TEST_F(RootAreasTest, AListingOfMode000CannotBeRead) {
  MakeUsersArea("bbs/alice");
  MakeUsersArea("bbs/carol");
  const std::string listing = "TOOLS.ZIP     [ 5]Tools\r\n";
  WriteFile(Path("AREALIST.CTL"), "bbs/alice\r\nbbs/carol\r\n");
  for (bool by_nobody : {false, true}) {
    const char* label = by_nobody ? "run by the user" : "run by root";
    ASSERT_TRUE(
        AsNobody("printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >bbs/alice/FILES.BBS && "
                 "chmod 000 bbs/alice/FILES.BBS && "
                 "printf \"TOOLS.ZIP     [ 5]Tools\\r\\n\" >bbs/carol/FILES.BBS"));
    RunResult result = RunQuandel(by_nobody ? ByNobody() : RunRequest{dir_, {}, {}, ""});
    EXPECT_EQ(result.ExitCode, 0) << label << "\n" << result.Err;
    EXPECT_EQ(result.Err, "BBS/ALICE\\FILES.BBS cannot be read: Permission denied\n") << label;
    EXPECT_FALSE(FileExists(Path("bbs/alice/FILES.BAK"))) << label;
    EXPECT_EQ(ReadFile(Path("bbs/carol/FILES.BBS")), "TOOLS.ZIP     [5] Tools\r\n") << label;
    ASSERT_EQ(chmod(Path("bbs/alice/FILES.BBS").c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(Path("bbs/alice/FILES.BBS")), listing) << label;
    (void)!system(
        ("rm -f " + Path("bbs/alice/FILES.BBS") + " " + Path("bbs/carol/FILES.B*")).c_str());
  }
}

}  // namespace
