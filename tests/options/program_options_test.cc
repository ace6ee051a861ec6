// The program's letters from KV_OPTS, QUANDEL and the command line, and the early ends.
#include "options/program_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_dos.h"
#include "options/usage_text.h"
#include "platform/console.h"
#include "platform/run_time.h"

namespace {

// Drives `ParseProgramOptions` with a fake environment and command line, and checks either the
// `RunSettings` it leaves or the way it ends the process. Parses that return are compared in this
// process, field by field. Parses that end the run go through gtest death tests: the child sets
// `ExitProc` to `DumpConsole`, which copies the fake console to the real stderr, where gtest
// matches it against a pattern escaped by `Quoted`. `SetUp` gives each test reset fakes, default
// settings, no exit procedure and both streams bound.
class ProgramOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    RunSettings = RunSettingsRec{};
    ExitProc = nullptr;
    (void)BindStdHandle(StdOut, 1);
    (void)BindStdHandle(StdErr, 2);
  }
};

// One parse that must return without printing. `Env` and `Args` are the input and `Want` is the
// whole record expected afterwards, so a row also proves that the settings it doesn't mention
// stayed put.
struct SettingsCase {
  const char* Label;
  std::map<std::string, std::string> Env;
  std::vector<std::string> Args;
  std::uint8_t StartScheme;  // 1 when start-up found a monochrome display
  RunSettingsRec Want;
};

// Fills the record by position, so the parameters must stay in the member order of
// `RunSettingsRec`; swapping two of the bools would still compile. The defaults let a row stop at
// its last set flag: `Settings(2, false, true)` is scheme 2 with pop-up only.
constexpr RunSettingsRec Settings(std::uint8_t scheme, bool quiet = false, bool pop_up = false,
                                  bool genius = false, bool kill = false, bool dry = false) {
  return {scheme, quiet, pop_up, genius, kill, dry};
}

// Filler of a letter that the environment ignores, for the 255-character limit. With "q" appended
// the text is 256 long and the q is lost; `k255.substr(1)` is 254 long, so a q joined from QUANDEL
// is character 255 and still counts. It must be defined above the table, which copies it during
// static initialisation.
const std::string k255(255, 'x');

// The environment rows rely on KV_OPTS and QUANDEL being joined in that order with nothing
// between: "!" and "q" make "!q", which leaves quiet off. The command line comes after them, so
// "-!k" undoes a k from either variable. In "q--k -- !-p" the dashes neither form a word nor end
// the negation, so q and k are on and p is off.
const SettingsCase kSettingsCases[] = {
    {"nothing given", {}, {}, 2, Settings(2)},
    {"monochrome", {}, {"-m"}, 2, Settings(1)},
    {"dim wins in one word", {}, {"-md"}, 2, Settings(0)},
    {"dim wins in any order", {}, {"-d", "-m"}, 2, Settings(0)},
    {"quiet upper case", {}, {"-Q"}, 2, Settings(2, true)},
    {"quiet by slash", {}, {"/q"}, 2, Settings(2, true)},
    {"pop-up", {}, {"-p"}, 2, Settings(2, false, true)},
    {"genius", {}, {"-g"}, 2, Settings(2, false, false, true)},
    {"kill", {}, {"-k"}, 2, Settings(2, false, false, false, true)},
    {"all letters", {}, {"-MdQpGk"}, 2, Settings(0, true, true, true, true)},
    {"kill from QUANDEL", {{"QUANDEL", "k"}}, {}, 2, Settings(2, false, false, false, true)},
    {"KV_OPTS k undone", {{"KV_OPTS", "k"}}, {"-!k"}, 2, Settings(2)},
    {"QUANDEL k undone", {{"QUANDEL", "k"}}, {"/!k"}, 2, Settings(2)},
    {"joined text negates", {{"KV_OPTS", "!"}, {"QUANDEL", "q"}}, {}, 2, Settings(2)},
    {"joined text adds", {{"KV_OPTS", "q"}, {"QUANDEL", "p"}}, {}, 2, Settings(2, true, true)},
    {"foreign letters ignored", {{"KV_OPTS", "z q"}}, {}, 2, Settings(2, true)},
    {"set but empty", {{"KV_OPTS", ""}, {"QUANDEL", ""}}, {}, 2, Settings(2)},
    {"KV_OPTS cut at 255", {{"KV_OPTS", k255 + "q"}}, {}, 2, Settings(2)},
    {"QUANDEL cut at 255", {{"QUANDEL", k255 + "q"}}, {}, 2, Settings(2)},
    {"join cut at 255", {{"KV_OPTS", k255}, {"QUANDEL", "q"}}, {}, 2, Settings(2)},
    {"join to its last char",
     {{"KV_OPTS", k255.substr(1)}, {"QUANDEL", "q"}},
     {},
     2,
     Settings(2, true)},
    {"monochrome start kept", {}, {}, 1, Settings(1)},
    {"monochrome start, dim", {}, {"-d"}, 1, Settings(0)},
    {"no letter turns colour on", {}, {"-!m"}, 1, Settings(1)},
    {"no letter turns a setting off", {{"KV_OPTS", "q"}}, {"-!q"}, 2, Settings(2)},
    {"dry run", {}, {"--dry-run"}, 2, Settings(2, false, false, false, false, true)},
    {"dry run with letters",
     {{"QUANDEL", "q"}},
     {"--dry-run", "-k"},
     2,
     Settings(2, true, false, false, true, true)},
    {"dry run after letters",
     {},
     {"-k", "--dry-run"},
     2,
     Settings(2, false, false, false, true, true)},
    {"dry run between letters",
     {},
     {"-q", "--dry-run", "--dry-run", "-p"},
     2,
     Settings(2, true, true, false, false, true)},
    // Two dashes before what is not a word leave the letters as they were.
    {"dashes before letters", {}, {"---q", "--/p"}, 2, Settings(2, true, true)},
    {"dashes before negation", {{"QUANDEL", "k"}}, {"--!k"}, 2, Settings(2)},
    {"bare double dash", {}, {"--", "-g"}, 2, Settings(2, false, false, true)},
    {"env dashes not a word",
     {{"QUANDEL", "q--k -- !-p"}},
     {},
     2,
     Settings(2, true, false, false, true)},
};

TEST_F(ProgramOptionsTest, LettersSetTheRunSettings) {
  for (const SettingsCase& c : kSettingsCases) {
    // `SetUp` runs once for the test, not once a row, so each row clears what the one before it
    // left.
    FakeReset();
    FakeEnv = c.Env;
    FakeArgs(c.Args);
    RunSettings = RunSettingsRec{};
    // Must precede the parse, which starts from this value: with 1 here "-!m" leaves 1, and only d
    // moves it, to 0.
    RunSettings.ColourScheme = c.StartScheme;
    ParseProgramOptions();
    EXPECT_EQ(RunSettings.ColourScheme, c.Want.ColourScheme) << c.Label;
    EXPECT_EQ(RunSettings.QuietMode, c.Want.QuietMode) << c.Label;
    EXPECT_EQ(RunSettings.PopUpMode, c.Want.PopUpMode) << c.Label;
    EXPECT_EQ(RunSettings.GeniusMode, c.Want.GeniusMode) << c.Label;
    EXPECT_EQ(RunSettings.KillBackups, c.Want.KillBackups) << c.Label;
    EXPECT_EQ(RunSettings.DryRun, c.Want.DryRun) << c.Label;
    // A parse that succeeds is silent, even when it skipped foreign letters from the environment.
    EXPECT_EQ(FakeStdOut, "") << c.Label;
    EXPECT_EQ(FakeStdErr, "") << c.Label;
  }
}

// Hands what the fake console holds to the death test, which reads the real stderr.
void DumpConsole() {
  // The tags keep the two streams apart, so text sent to the wrong one fails the match. They also
  // mark where each text starts and ends, because gtest accepts a pattern found anywhere in
  // stderr.
  std::string dump = "<out>" + FakeStdOut + "</out><err>" + FakeStdErr + "</err>";
  (void)!write(2, dump.data(), dump.size());
}

// Turns literal text into a regular expression that matches just that text. Unescaped,
// "parameter(s)" would be read as a group and match "parameters", and the "?" in "-?" would make
// the dash optional.
std::string Quoted(const std::string& text) {
  std::string pattern;
  for (char ch : text) {
    if (std::string(".[]()*+?{}|^$\\").find(ch) != std::string::npos) pattern += '\\';
    pattern += ch;
  }
  return pattern;
}

struct EndCase {
  const char* Label;
  std::map<std::string, std::string> Env;
  std::vector<std::string> Args;
  std::string Out;
  std::string Err;
  // Rows that leave this out expect exit code 0, which covers usage, bad letters and stray
  // parameters; refused long options expect 1.
  int Code = 0;
};

// Follows the option and the variable it was found in. Rows wrap the first part in `std::string`
// because two character arrays can't be added.
const char kFromCommandLine[] = ": long options are taken from the command line only\n\n";

// Many rows fix which complaint wins when several apply. On the command line the first of `--help`
// and an unknown long option decides, and either beats a long option in the environment, which in
// turn beats bad letters. Bad letters are gathered over all the words and shown in capitals: "-x3"
// and "/q#" give "-X3#", without the valid q.
const EndCase kEndCases[] = {
    {"usage", {}, {"?"}, kUsage, ""},
    {"usage, rest ignored", {}, {"?", "x", "#"}, kUsage, ""},
    {"usage after valid letters", {{"QUANDEL", "?"}}, {"-q", "?"}, kUsage, ""},
    {"stray before usage", {}, {"x", "?"}, kUsage, "Invalid parameter(s)\n\n"},
    {"stray parameter", {}, {"-q", "x"}, kUsage, "Invalid parameter(s)\n\n"},
    {"option question mark", {}, {"-?"}, kUsage, "Invalid option(s) -?\n\n"},
    {"bad option before usage", {}, {"-x", "?"}, kUsage, "Invalid option(s) -X\n\n"},
    {"bad options in order met", {}, {"-x3", "/q#"}, kUsage, "Invalid option(s) -X3#\n\n"},
    {"dry run, bad letter", {}, {"--dry-run", "-x"}, kUsage, "Invalid option(s) -X\n\n"},
    {"dry run, usage", {}, {"--dry-run", "?"}, kUsage, ""},
    {"dry run, stray parameter", {}, {"--dry-run", "x"}, kUsage, "Invalid parameter(s)\n\n"},
    {"help after letters", {}, {"-k", "--help"}, kUsage, ""},
    {"help after a bad letter", {}, {"-x", "--help"}, kUsage, ""},
    {"help before env refusal", {{"QUANDEL", "--dry-run"}}, {"--help"}, kUsage, ""},
    // Unknown long options, named as given, in the order met.
    {"typo", {}, {"--dryrun"}, kUsage, "quandel: unknown option --dryrun\n\n", 1},
    {"long option in capitals", {}, {"--HELP"}, kUsage, "quandel: unknown option --HELP\n\n", 1},
    {"letters after two dashes", {}, {"--qk"}, kUsage, "quandel: unknown option --qk\n\n", 1},
    {"unknown before help", {}, {"--x", "--help"}, kUsage, "quandel: unknown option --x\n\n", 1},
    {"help before unknown", {}, {"--help", "--x"}, kUsage, "", 0},
    {"first of two unknown", {}, {"--x", "--y"}, kUsage, "quandel: unknown option --x\n\n", 1},
    {"before bad letters", {}, {"-x", "--b=1"}, kUsage, "quandel: unknown option --b=1\n\n", 1},
    {"before a parameter",
     {},
     {"y", "--dry-run=no"},
     kUsage,
     "quandel: unknown option --dry-run=no\n\n",
     1},
    // Long options in the environment, known or not.
    {"dry run in QUANDEL",
     {{"QUANDEL", "--dry-run"}},
     {},
     kUsage,
     std::string("quandel: --dry-run in QUANDEL") + kFromCommandLine,
     1},
    {"dry run in KV_OPTS",
     {{"KV_OPTS", "--dry-run"}},
     {},
     kUsage,
     std::string("quandel: --dry-run in KV_OPTS") + kFromCommandLine,
     1},
    {"help among letters",
     {{"QUANDEL", "q --help k"}},
     {"-p"},
     kUsage,
     std::string("quandel: --help in QUANDEL") + kFromCommandLine,
     1},
    {"unknown after a TAB",
     {{"KV_OPTS", "z\t--zoom"}},
     {},
     kUsage,
     std::string("quandel: --zoom in KV_OPTS") + kFromCommandLine,
     1},
    {"KV_OPTS named first",
     {{"KV_OPTS", "--a"}, {"QUANDEL", "--b"}},
     {},
     kUsage,
     std::string("quandel: --a in KV_OPTS") + kFromCommandLine,
     1},
    {"env after command line",
     {{"QUANDEL", "--a"}},
     {"--b"},
     kUsage,
     "quandel: unknown option --b\n\n",
     1},
    {"env before bad letters",
     {{"QUANDEL", "--a"}},
     {"-x"},
     kUsage,
     std::string("quandel: --a in QUANDEL") + kFromCommandLine,
     1},
    {"env with dry run given",
     {{"QUANDEL", "--dry-run"}},
     {"--dry-run"},
     kUsage,
     std::string("quandel: --dry-run in QUANDEL") + kFromCommandLine,
     1},
};

TEST_F(ProgramOptionsTest, EarlyEndsSayWhy) {
  for (const EndCase& c : kEndCases) {
    // The statement runs in a child process, so the environment, arguments and `ExitProc` set
    // there never reach the next row, and no reset is needed between rows.
    EXPECT_EXIT(
        {
          FakeExitExpected = true;
          FakeEnv = c.Env;
          FakeArgs(c.Args);
          ExitProc = DumpConsole;
          ParseProgramOptions();
        },
        ::testing::ExitedWithCode(c.Code),
        Quoted("<out>" + c.Out + "</out><err>" + c.Err + "</err>"))
        << c.Label;
  }
}

TEST_F(ProgramOptionsTest, BannerNamesTheProgramAndItsVersion) {
  ShowBanner();
  // Fatal on a mismatch, so the title is cut out only when there is a line end to find.
  ASSERT_EQ(std::count(FakeStdOut.begin(), FakeStdOut.end(), '\n'), 3) << FakeStdOut;
  std::string title = FakeStdOut.substr(0, FakeStdOut.find('\n'));
  EXPECT_NE(title.find("1.10"), std::string::npos) << title;
  EXPECT_NE(title.find("FILES.BBS"), std::string::npos) << title;
  EXPECT_EQ(FakeStdErr, "") << "nothing on stderr";
  // Kept before the death test as the expected text. The child starts with this banner already in
  // `FakeStdOut` and clears it, or it would be dumped twice.
  const std::string banner = FakeStdOut;
  // "#" ahead of "?" prints the banner alone, with no usage text, and exits with 0.
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeStdOut.clear();
        FakeArgs({"#", "?"});
        ExitProc = DumpConsole;
        ParseProgramOptions();
      },
      ::testing::ExitedWithCode(0), Quoted("<out>" + banner + "</out><err></err>"));
}

// 65,536 would be 0 to a 16-bit count, and the run would go on as if nothing were wrong.
TEST_F(ProgramOptionsTest, ManyStrayParametersAreStillRejected) {
  // The pattern covers only the error part, so what went to standard output isn't checked here.
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeArgs(std::vector<std::string>(65536, "x"));
        ExitProc = DumpConsole;
        ParseProgramOptions();
      },
      ::testing::ExitedWithCode(0), Quoted("<err>Invalid parameter(s)\n\n</err>"));
}

TEST_F(ProgramOptionsTest, AFailedWriteEndsTheRunWithARunTimeError) {
  // `ExitProc` stays null and the empty pattern matches any stderr, so the exit code alone is
  // tested: it must be the DOS code of the failed write, not the 0 that "?" normally gives.
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeArgs({"?"});
        FakeFailOn("write", "STDOUT", DosWriteFault);
        ParseProgramOptions();
      },
      ::testing::ExitedWithCode(DosWriteFault), "");
}

}  // namespace
