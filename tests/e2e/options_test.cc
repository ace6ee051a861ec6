// The program's options from the outside: the ways out before any work, and the letters
// reaching the run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/run_binary.h"
#include "options/usage_text.h"

namespace {

const char kBanner[] =
    "Quandel 1.10 - Download spacing program for FILES.BBS listings\n"
    "Written for the file areas of DOS bulletin-board systems\n"
    "Carried to POSIX hosts by the Quandel developers\n";

// An array rather than a pointer, so that sizeof gives the text's length plus its terminating
// null.
const char kSummaryNone[] = "0 download entries \"spaced\"\n";

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { (void)!system(("rm -rf " + dir_).c_str()); }

  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return RunQuandel({dir_, args, env, ""});
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  std::string dir_;
};

// One command line and environment with the exact output expected. Err is compared in full in
// every case, including those that go on to the summary.
struct WayOut {
  const char* Label;
  std::vector<std::string> Args;
  std::map<std::string, std::string> Env;
  std::string Out;  // empty: the run goes on to its summary
  std::string Err;
};

// Rejected letters are echoed upper-cased after a single dash, whichever of "-" or "/" introduced
// them, and accepted ones are dropped: "--help" in second place gives "-HEL" because P is a valid
// letter. Bytes outside ASCII come back unchanged. A complaint about the command line is followed
// by the usage text, while bad letters in the environment pass silently.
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
    {"long help only first", {"-q", "--help"}, {}, kUsage, "Invalid option(s) -HEL\n\n"},
    {"long help as written", {"--HELP"}, {}, kUsage, "Invalid option(s) -HEL\n\n"},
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
  // All cases share one directory in which no control file is ever written, so a run that gets
  // past its options finds no areas and counts 0.
  for (const WayOut& c : kWaysOut) {
    RunResult result = Run(c.Args, c.Env);
    EXPECT_EQ(result.ExitCode, 0) << c.Label;
    EXPECT_EQ(result.Err, c.Err) << c.Label;
    if (c.Out.empty()) {
      // ASSERT, because the next line cuts the summary off by its length, and substr throws if the
      // output is shorter than that.
      ASSERT_EQ(result.Out.rfind(kSummaryNone, 0), 0u) << c.Label << ": " << result.Out;
      EXPECT_TRUE(IsElapsedLine(result.Out.substr(sizeof kSummaryNone - 1))) << c.Label;
    } else {
      EXPECT_EQ(result.Out, c.Out) << c.Label;
    }
  }
}

// 65,536 is 0 to a 16-bit count; the run must not take that for a clean command line.
TEST_F(OptionsTest, ManyStrayParametersAreStillRejected) {
  // One argument fewer would leave a 16-bit count at 65,535, which is not zero and would prove
  // nothing.
  RunResult result = Run(std::vector<std::string>(65536, "x"));
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "Invalid parameter(s)\n\n");
  EXPECT_EQ(result.Out, kUsage);
}

// Shows where the k option can come from and which source wins: either environment variable or the
// command line may set it, and "-!k" on the command line undoes one set in the environment.
TEST_F(OptionsTest, KillBackupsFromEnvironmentAndCommandLine) {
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
  };
  const std::string listing = "A.ZIP         [ 1]a\r\n";
  for (const auto& c : cases) {
    // Everything is set up again for each case: the run before has already spaced the listing and
    // would leave nothing to count, and a backup it kept would hide whether this run made one.
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
    WriteFile(Path("FILES.BBS"), listing);
    (void)!system(("rm -f " + Path("FILES.BAK")).c_str());
    RunResult result = Run(c.Args, c.Env);
    EXPECT_EQ(result.ExitCode, 0) << c.Label;
    EXPECT_EQ(result.Err, "") << c.Label;
    // The listing is spaced in every case; k decides only about the backup.
    EXPECT_EQ(result.Out.rfind("1 download entry \"spaced\"\n", 0), 0u) << c.Label;
    EXPECT_EQ(ReadFile(Path("FILES.BBS")), "A.ZIP         [1] a\r\n") << c.Label;
    EXPECT_EQ(FileExists(Path("FILES.BAK")), c.BackupKept) << c.Label;
    if (c.BackupKept) {
      // A kept backup must hold the text from before the run, not the spaced one.
      EXPECT_EQ(ReadFile(Path("FILES.BAK")), listing) << c.Label;
    }
  }
}

}  // namespace
