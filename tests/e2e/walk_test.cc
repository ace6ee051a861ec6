// The program over trees of areas: what every listing and backup holds afterwards, and what
// the run prints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "e2e/run_binary.h"

namespace {

// Tests lay out a small tree in a fresh temporary directory: listings in area directories, and an
// AREALIST.CTL whose lines name the areas in the order to visit them. The program then runs there,
// ExpectEnd checks its exit code, its problem lines and the shape of its output, and the files are
// read back byte for byte. The tree must be complete before the run starts. A test that runs the
// program more than once sees what the earlier run left, unless it writes the files again.
const char kSummaryNone[] = "0 download entries \"spaced\"\n";

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  // Write permission comes back first, because rm cannot empty a directory its user may not write
  // to; the semicolon lets rm run even when chmod fails.
  void TearDown() override { (void)!system(("chmod -R u+w " + dir_ + "; rm -rf " + dir_).c_str()); }

  RunResult Run(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) {
    return RunQuandel({dir_, args, env, ""});
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // The summary line, then "Elapsed time hh:mm:ss"; err, the problems met on the way.
  static void ExpectEnd(const RunResult& result, const std::string& summary,
                        const std::string& err = "") {
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, err);
    // Must be an ASSERT: with output shorter than the summary, the substr below would throw. It
    // leaves only this helper, so the calling test goes on.
    ASSERT_EQ(result.Out.rfind(summary, 0), 0u) << result.Out;
    std::string rest = result.Out.substr(summary.size());
    EXPECT_TRUE(IsElapsedLine(rest)) << rest;
  }

  std::string dir_;
};

TEST_F(WalkTest, ControlFileMissingEmptyOrEndingAtOnce) {
  // No control file has been written yet. Even so the run ends with exit code 0 and a summary.
  ExpectEnd(Run(), kSummaryNone, "AREALIST.CTL not found\n");
  // An empty file, and one whose first byte is 0x1A, so that the AREA after it is never reached.
  // The literal is split because a hex escape takes every hex digit that follows, and the A of
  // AREA is one.
  for (const char* control : {"",
                              "\x1A"
                              "AREA\r\n"}) {
    WriteFile(Path("AREALIST.CTL"), control);
    ExpectEnd(Run(), kSummaryNone, "Error reading AREALIST.CTL\n");
  }
}

TEST_F(WalkTest, RewritesEveryReadableAreaAndKeepsTheOldListings) {
  MakeDir(Path("one"));
  MakeDir(Path("Two"));
  MakeDir(Path("mapped"));
  MakeDir(Path("empty"));
  MakeDir(Path("cpm"));
  // One counter to space, a line starting with a blank whose [ 5] must stay as it is, and an entry
  // already spaced. Only the first adds to the total.
  const std::string one = "TOOLS.ZIP     [ 5]Tools\r\n  [ 5] more\r\nOK.ZIP        [1] ok\r\n";
  // Bare LF endings come back as CR LF, and the blanks inside the counter go: [1 2 ] becomes [12].
  const std::string two = "GAME.ZIP      [1 2 ]Game\nREADME\n";  // made on this host
  WriteFile(Path("one/FILES.BBS"), one);
  WriteFile(Path("one/FILES.BAK"), "an older backup");
  WriteFile(Path("Two/files.bbs"), two);
  WriteFile(Path("mapped/FILES.BBS"), "X.ZIP         [ 7 ]x\r\n");
  WriteFile(Path("empty/FILES.BBS"), "");
  WriteFile(Path("cpm/FILES.BBS"), "CPM.LBR       [ 2]cpm\r\n");
  // The spellings a control line may use: a name followed by a remark, a trailing backslash, a
  // drive path, and a name ended by a TAB. Between them stand an area without a directory and one
  // whose listing is empty.
  WriteFile(Path("AREALIST.CTL"),
            "one  First area\r\n"
            "TWO\\\r\n"
            "C:\\MAPPED\r\n"
            "missing\r\n"
            "empty\r\n"
            "cpm\tCP/M area\r\n");
  RunResult result = Run({}, {{"QUANDEL_DRIVE_C", dir_}});
  // One entry each from one, Two, mapped and cpm makes 4. An empty listing is told in the same
  // words as a missing one.
  ExpectEnd(result, "4 download entries \"spaced\"\n",
            "MISSING\\FILES.BBS not found\nEMPTY\\FILES.BBS not found\n");

  EXPECT_EQ(ReadFile(Path("one/FILES.BBS")),
            "TOOLS.ZIP     [5] Tools\r\n  [ 5] more\r\nOK.ZIP        [1] ok\r\n");
  EXPECT_EQ(ReadFile(Path("one/FILES.BAK")), one);
  EXPECT_EQ(ReadFile(Path("Two/files.bbs")), "GAME.ZIP      [12] Game\r\nREADME\r\n");
  EXPECT_EQ(ReadFile(Path("Two/files.bak")), two);
  // The rewritten listing keeps the lower-case name it had; a second file in upper case must not
  // appear beside it.
  EXPECT_FALSE(FileExists(Path("Two/FILES.BBS")));
  EXPECT_EQ(ReadFile(Path("mapped/FILES.BBS")), "X.ZIP         [7] x\r\n");
  EXPECT_EQ(ReadFile(Path("empty/FILES.BBS")), "");
  EXPECT_FALSE(FileExists(Path("empty/FILES.BAK")));
  EXPECT_EQ(ReadFile(Path("cpm/FILES.BBS")), "CPM.LBR       [2] cpm\r\n") << "a TAB ends the name";
}

// BBS\UPLOADS names bbs/uploads although BBS, as written, exists beside it.
TEST_F(WalkTest, AnAreaIsFoundUnderTheFirstCaseVariantThatHoldsIt) {
  for (const char* dir : {"BBS", "BBS/DOORS", "bbs", "bbs/uploads"}) MakeDir(Path(dir));
  const std::string doors = "DOOR.ZIP      [ 1]Door\r\n";
  const std::string uploads = "NEW.ZIP       [ 2]New\r\n";
  WriteFile(Path("BBS/DOORS/files.bbs"), doors);
  WriteFile(Path("bbs/uploads/files.bbs"), uploads);
  // Each line's first directory exists exactly as written but lacks the second one, so the search
  // has to go back and try the other spelling of the parent. This needs a file system that tells
  // case apart.
  WriteFile(Path("AREALIST.CTL"), "BBS\\UPLOADS\r\nbbs\\doors\r\n");
  ExpectEnd(Run(), "2 download entries \"spaced\"\n");
  EXPECT_EQ(ReadFile(Path("bbs/uploads/files.bbs")), "NEW.ZIP       [2] New\r\n");
  EXPECT_EQ(ReadFile(Path("bbs/uploads/files.bak")), uploads);
  EXPECT_EQ(ReadFile(Path("BBS/DOORS/files.bbs")), "DOOR.ZIP      [1] Door\r\n");
  EXPECT_EQ(ReadFile(Path("BBS/DOORS/files.bak")), doors);
}

// An area that a second control line reaches, however it is spelt, is passed over: a second
// pass would make the first one's output the backup, and the original would be gone.
TEST_F(WalkTest, ASecondRunChangesNothingAndTheSameAreaTwiceKeepsTheOriginal) {
  const std::string old_text = "A.ZIP         [ 1]a\r\n";
  const std::string passed = "FILES.BBS was rewritten earlier in this run: passed over\n";
  std::string absolute = Path("area");
  // Problem lines give names in upper case, so the expected absolute path is raised too, while the
  // control line keeps the real spelling.
  for (char& ch : absolute) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  MakeDir(Path("area"));
  const struct {
    const char* Label;
    std::string Control;
    std::string Problem;
  } cases[] = {
      {"the same name twice", "area\r\narea\r\n", "AREA\\" + passed},
      {"another spelling", "area\r\nAREA\\\r\n", "AREA\\" + passed},
      {"a relative and an absolute path", "area\r\n" + Path("area") + "\r\n",
       absolute + "\\" + passed},
  };
  for (const auto& c : cases) {
    // Each case starts from the unspaced listing with no backup, so the backup checked below can
    // only come from this run.
    WriteFile(Path("area/FILES.BBS"), old_text);
    unlink(Path("area/FILES.BAK").c_str());
    WriteFile(Path("AREALIST.CTL"), c.Control);
    RunResult result = Run();
    EXPECT_EQ(result.ExitCode, 0) << c.Label;
    EXPECT_EQ(result.Err, c.Problem) << c.Label;
    EXPECT_EQ(ReadFile(Path("area/FILES.BBS")), "A.ZIP         [1] a\r\n") << c.Label;
    EXPECT_EQ(ReadFile(Path("area/FILES.BAK")), old_text) << c.Label << ": the original";
  }
  // A blank line and a line that starts with a blank both name the working directory.
  WriteFile(Path("FILES.BBS"), old_text);
  WriteFile(Path("AREALIST.CTL"), "\r\n area\r\n");
  RunResult result = Run();
  EXPECT_EQ(result.Err, passed);
  EXPECT_EQ(ReadFile(Path("FILES.BAK")), old_text) << "the original";
  WriteFile(Path("AREALIST.CTL"), "\r\n");
  // The listing is already spaced from the run before, so a new run counts nothing.
  ExpectEnd(Run(), kSummaryNone);
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), "A.ZIP         [1] a\r\n");
}

TEST_F(WalkTest, LongLinesAndLongDirectoryNamesComeThroughWhole) {
  const std::string word(200, 'w');
  const std::string line = "LONG.ZIP      [ 3]" + std::string(5000, 'd');
  // 181 characters in all, though each directory name is only 90 and so within the host's limit
  // for one name.
  const std::string deep = std::string(90, 'a') + "/" + std::string(90, 'b');
  MakeDir(Path(std::string(90, 'a')));
  MakeDir(Path(deep));
  WriteFile(Path(deep + "/FILES.BBS"), line + "\r\n " + word + "\r\n");
  // An 80-character cut of this control line would name the first directory instead.
  WriteFile(Path(std::string(90, 'a') + "/FILES.BBS"), "FIRST.ZIP     [ 1]x\r\n");
  WriteFile(Path("AREALIST.CTL"), deep + " " + word + "\r\n");
  ExpectEnd(Run(), "1 download entry \"spaced\"\n");
  EXPECT_EQ(ReadFile(Path(deep + "/FILES.BBS")),
            "LONG.ZIP      [3] " + std::string(5000, 'd') + "\r\n " + word + "\r\n");
  EXPECT_EQ(ReadFile(Path(std::string(90, 'a') + "/FILES.BBS")), "FIRST.ZIP     [ 1]x\r\n");
}

TEST_F(WalkTest, AnAreaTheHostCannotAddressIsReportedNotFound) {
  WriteFile(Path("FILES.BBS"), "A.ZIP         [ 1]a\r\n");
  // 5000 characters are more than the host takes for a name. The second line shows that the walk
  // goes on: its listing is the one entry counted.
  WriteFile(Path("AREALIST.CTL"), std::string(5000, 'x') + "\r\n.\r\n");
  ExpectEnd(Run(), "1 download entry \"spaced\"\n",
            std::string(5000, 'X') + "\\FILES.BBS not found\n");
}

// Every area on a drive without a directory is not found; once a run for each drive, a line
// says why.
TEST_F(WalkTest, AnUnmappedDriveIsNamedOnce) {
  WriteFile(Path("AREALIST.CTL"), "C:\\A\r\nc:\\b\r\nD:\\X\r\nC:\\C\r\n");
  const std::string c =
      "drive C: is not mapped: set QUANDEL_DRIVE_C to the directory that "
      "stands for it\n";
  const std::string d =
      "drive D: is not mapped: set QUANDEL_DRIVE_D to the directory that "
      "stands for it\n";
  // The note on C: comes before the first area on that drive and is not repeated for C:\B, nor for
  // C:\C after D: has come between.
  ExpectEnd(Run(), kSummaryNone,
            c + "C:\\A\\FILES.BBS not found\nC:\\B\\FILES.BBS not found\n" + d +
                "D:\\X\\FILES.BBS not found\nC:\\C\\FILES.BBS not found\n");
}

TEST_F(WalkTest, AListingThatCannotBeReadIsLeftAlone) {
  // For an ordinary user; root drops to nobody, for whom the permission holds.
  std::string as_user = "exec \"$Q\"";
  // Root reads files whatever their mode, so the run would succeed and prove nothing.
  if (geteuid() == 0) {
    if (system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    as_user = "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$Q\"";
    (void)!chown(dir_.c_str(), 65534, 65534);
  }
  WriteFile(Path("FILES.BBS"), "A.ZIP         [ 1]a\r\n");
  chmod(Path("FILES.BBS").c_str(), 0222);  // writable, but not readable
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  // The control file must stay readable to the user the program runs as, whatever the umask, or
  // the run would fail before reaching the listing.
  chmod(Path("AREALIST.CTL").c_str(), 0644);
  RunResult result = RunQuandel({dir_, {}, {}, as_user});
  ExpectEnd(result, kSummaryNone, ".\\FILES.BBS cannot be read: Permission denied\n");
  EXPECT_FALSE(FileExists(Path("FILES.BAK")));
  // Read permission is needed again for the check below when the test runs as an ordinary user.
  chmod(Path("FILES.BBS").c_str(), 0644);
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), "A.ZIP         [ 1]a\r\n");
}

}  // namespace
