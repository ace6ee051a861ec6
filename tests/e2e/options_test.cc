// The program's options from the outside: the ways out before any work, and the letters
// reaching the run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/run_binary.h"
#include "options/usage_text.h"

namespace {

// Runs the real program as a child in a temporary directory and judges it by exit code, standard
// output, error text and the files left behind. Two tests walk tables of WayOut rows, one for
// command lines that end early or find no control file, one for long options that must be refused
// before a listing is touched. The rest check the help text, a huge argument count and the backup
// switch. Rows of one table share a directory, so tests that write files put them back before each
// run.
const char kBanner[] =
    "Quandel 1.10 - Download spacing program for FILES.BBS listings\n"
    "Written for the file areas of DOS bulletin-board systems\n"
    "Carried to POSIX hosts by the Quandel developers\n";

// Only the start of a finished run's output: an elapsed-time line follows, which varies and so is
// matched by shape, not by text.
const char kSummaryNone[] = "0 download entries \"spaced\"\n";

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  // The negation is there because GCC still warns about an unused result when system() is merely
  // cast to void.
  void TearDown() override { (void)!system(("rm -rf " + dir_).c_str()); }

  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return RunQuandel({dir_, args, env, ""});
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  std::string dir_;
};

// One command line with its environment and the exact outcome expected. Err is compared whole in
// every row, so an empty Err means that nothing may be printed there.
struct WayOut {
  const char* Label;
  std::vector<std::string> Args;
  std::map<std::string, std::string> Env;
  std::string Out;  // empty: the run goes on to its summary
  std::string Err;
  // Rows that leave this out expect 0, even those that complain of bad letters or stray
  // parameters; only a refused long option expects 1.
  int Code = 0;
};

// Order matters in these rows: "?" then "x" gives plain help, while "x" then "?" complains first.
// Echoed letters come back in upper case behind a dash, even when given with a slash, and accepted
// ones are dropped: -q followed by two bad bytes reports just those two bytes.
const WayOut kWaysOut[] = {
    {"usage", {"?"}, {}, kUsage, ""},
    {"usage, rest ignored", {"?", "x"}, {}, kUsage, ""},
    {"stray before usage", {"x", "?"}, {}, kUsage, "Invalid parameter(s)\n\n"},
    {"banner", {"#"}, {}, kBanner, ""},
    {"dash question mark", {"-?"}, {}, kUsage, "Invalid option(s) -?\n\n"},
    {"slash question mark", {"/?"}, {}, kUsage, "Invalid option(s) -?\n\n"},
    {"bad option before usage", {"-x", "?"}, {}, kUsage, "Invalid option(s) -X\n\n"},
    {"bad letter and digit", {"-x3"}, {}, kUsage, "Invalid option(s) -X3\n\n"},
    {"bad bytes echoed", {"-q\xC3\xA9"}, {}, kUsage, "Invalid option(s) -\xC3\xA9\n\n"},
    {"stray parameter", {"-q", "x"}, {}, kUsage, "Invalid parameter(s)\n\n"},
    {"quoted blank splits", {"-q x"}, {}, kUsage, "Invalid parameter(s)\n\n"},
    {"long help", {"--help"}, {}, kUsage, ""},
    {"long help, rest ignored", {"--help", "-x"}, {}, kUsage, ""},
    {"long version", {"--version"}, {}, kBanner, ""},
    {"long help after letters", {"-q", "--help"}, {}, kUsage, ""},
    {"long version after letters", {"-k", "--version"}, {}, kBanner, ""},
    {"long version after dry run", {"--dry-run", "--version"}, {}, kBanner, ""},
    {"long help as written", {"--HELP"}, {}, kUsage, "quandel: unknown option --HELP\n\n", 1},
    {"long question mark", {"--?"}, {}, kUsage, "quandel: unknown option --?\n\n", 1},
    // Without a control file the run still ends normally, and says why it did nothing.
    {"bad env letters ignored",
     {},
     {{"KV_OPTS", "?x#3"}, {"QUANDEL", "zq"}},
     "",
     "AREALIST.CTL not found\n"},
    {"valid letters", {"-Q", "/p"}, {}, "", "AREALIST.CTL not found\n"},
    {"no arguments", {}, {}, "", "AREALIST.CTL not found\n"},
};

TEST_F(OptionsTest, WaysOutBeforeAnyWork) {
  for (const WayOut& c : kWaysOut) {
    RunResult result = Run(c.Args, c.Env);
    EXPECT_EQ(result.ExitCode, c.Code) << c.Label;
    EXPECT_EQ(result.Err, c.Err) << c.Label;
    if (c.Out.empty()) {
      // rfind from position 0 is a starts-with test. It has to be an ASSERT: on shorter output the
      // substr below would throw instead of failing with the row's label.
      ASSERT_EQ(result.Out.rfind(kSummaryNone, 0), 0u) << c.Label << ": " << result.Out;
      // sizeof counts the closing NUL, so one is taken off to land on the first character after
      // the summary.
      EXPECT_TRUE(IsElapsedLine(result.Out.substr(sizeof kSummaryNone - 1))) << c.Label;
    } else {
      EXPECT_EQ(result.Out, c.Out) << c.Label;
    }
  }
}

TEST_F(OptionsTest, UsageNamesTheLongOptions) {
  for (const char* ask : {"?", "--help"}) {
    const std::string out = Run({ask}).Out;
    for (const char* name : {"--dry-run", "--help", "--version"}) {
      // The newline, eight blanks and trailing blank demand an entry of its own in the option
      // list; a mention within a sentence would not match.
      EXPECT_NE(out.find(std::string("\n        ") + name + " "), std::string::npos)
          << ask << " names " << name;
    }
  }
}

// A long option that is not taken leaves every file as it was: before, QUANDEL=--dry-run ran
// for real in dim mode.
TEST_F(OptionsTest, UnknownOrMisplacedLongOptionsDoNothing) {
  const std::string from = ": long options are taken from the command line only\n\n";
  // Where two sources are wrong only the first is reported: --x in KV_OPTS hides --y in QUANDEL. A
  // valid --dry-run on the command line does not excuse a long option in the environment.
  const WayOut cases[] = {
      {"typo", {"--dryrun"}, {}, kUsage, "quandel: unknown option --dryrun\n\n", 1},
      {"among letters",
       {"-k", "--kill", "-q"},
       {},
       kUsage,
       "quandel: unknown option --kill\n\n",
       1},
      {"before help", {"--x", "--help"}, {}, kUsage, "quandel: unknown option --x\n\n", 1},
      {"bytes as given",
       {"--\xC3\xA9t\xC3\xA9"},
       {},
       kUsage,
       "quandel: unknown option --\xC3\xA9t\xC3\xA9\n\n",
       1},
      {"QUANDEL",
       {},
       {{"QUANDEL", "--dry-run"}},
       kUsage,
       "quandel: --dry-run in QUANDEL" + from,
       1},
      {"KV_OPTS",
       {},
       {{"KV_OPTS", "--dry-run"}},
       kUsage,
       "quandel: --dry-run in KV_OPTS" + from,
       1},
      {"QUANDEL among letters",
       {"--dry-run"},
       {{"QUANDEL", "k --version"}},
       kUsage,
       "quandel: --version in QUANDEL" + from,
       1},
      {"KV_OPTS before QUANDEL",
       {},
       {{"KV_OPTS", "q --x"}, {"QUANDEL", "--y"}},
       kUsage,
       "quandel: --x in KV_OPTS" + from,
       1},
  };
  // A line that a real run would change, to "[1] a", so finding it intact proves that no work was
  // done.
  const std::string listing = "A.ZIP         [ 1]a\r\n";
  for (const WayOut& c : cases) {
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
    WriteFile(Path("FILES.BBS"), listing);
    RunResult result = Run(c.Args, c.Env);
    EXPECT_EQ(result.ExitCode, c.Code) << c.Label;
    EXPECT_EQ(result.Err, c.Err) << c.Label;
    EXPECT_EQ(result.Out, c.Out) << c.Label;
    EXPECT_EQ(ReadFile(Path("FILES.BBS")), listing) << c.Label;
    EXPECT_FALSE(FileExists(Path("FILES.BAK"))) << c.Label;
    EXPECT_FALSE(FileExists(Path("QUANDEL.LCK"))) << c.Label;
  }
}

// 65,536 is 0 to a 16-bit count; the run must not take that for a clean command line.
TEST_F(OptionsTest, ManyStrayParametersAreStillRejected) {
  RunResult result = Run(std::vector<std::string>(65536, "x"));
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "Invalid parameter(s)\n\n");
  EXPECT_EQ(result.Out, kUsage);
}

TEST_F(OptionsTest, KillBackupsFromEnvironmentAndCommandLine) {
  // Whether the backup survives, by where k is given. The third row shows the command line
  // overriding the environment: KV_OPTS turns killing on, -!k turns it off again.
  struct {
    const char* Label;
    std::vector<std::string> Args;
    std::map<std::string, std::string> Env;
    bool BackupKept;
  } cases[] = {
      {"QUANDEL=k", {}, {{"QUANDEL", "k"}}, false},
      {"-k", {"-k"}, {}, false},
      {"KV_OPTS=k undone by -!k", {"-!k"}, {{"KV_OPTS", "k"}}, true},
      {"no option", {}, {}, true},
      {"dashes before letters", {"---k"}, {}, false},
  };
  const std::string listing = "A.ZIP         [ 1]a\r\n";
  // The third and fourth rows leave a backup behind, so it is removed before each run; otherwise
  // the last row would find the old one, and a row expecting a backup could pass on a stale file.
  for (const auto& c : cases) {
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
    WriteFile(Path("FILES.BBS"), listing);
    (void)!system(("rm -f " + Path("FILES.BAK")).c_str());
    RunResult result = Run(c.Args, c.Env);
    EXPECT_EQ(result.ExitCode, 0) << c.Label;
    EXPECT_EQ(result.Err, "") << c.Label;
    EXPECT_EQ(result.Out.rfind("1 download entry \"spaced\"\n", 0), 0u) << c.Label;
    EXPECT_EQ(ReadFile(Path("FILES.BBS")), "A.ZIP         [1] a\r\n") << c.Label;
    EXPECT_EQ(FileExists(Path("FILES.BAK")), c.BackupKept) << c.Label;
    if (c.BackupKept) {
      // The backup must hold the listing as it was before spacing, byte for byte.
      EXPECT_EQ(ReadFile(Path("FILES.BAK")), listing) << c.Label;
    }
  }
}

}  // namespace
