// The option parser: letters, values, rejected characters and parameters from an environment
// text and the command line.
#include "options/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_dos.h"

namespace {

// BuildOptionSet leaves its result in the global OptionSet and takes its words from the fake host,
// so both are cleared before a test runs. Without that, letters or arguments left by one test
// could show up in the next.
class OptionParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    OptionSet = OptionSetRec{};
  }
};

// One run of BuildOptionSet: LetterList, Fold, Env and Args go in, the fields after them are what
// OptionSet must hold afterwards. Env is read before Args, so the row with "k" in Env and "-qpq",
// "-kq" in Args gives "KQP": k came first, and a repeated plain letter keeps its place.
struct BuildCase {
  const char* Label;
  std::string LetterList;
  bool Fold;
  // Letters here need no dash, and a character that is no option is dropped without a trace. The
  // same character in Args ends up in Invalid: "x q" here leaves Invalid empty, "-qx3" there gives
  // "X3".
  std::string Env;
  std::vector<std::string> Args;
  std::string Letters;
  // Runs parallel to Letters, one character for each: '#' for a plain letter, the digit given for
  // a letter that takes a value. With "AB3C", "-ab2c" gives "ABC" and "#2#".
  std::string Values;
  // Rejected characters in the order they came, upper-cased when Fold is set. A value letter is
  // rejected together with the character after it: under "AB3C", "-b4" leaves "B4", while a "-b"
  // that ends its word leaves just "B".
  std::string Invalid;
  // The words that are not options, joined by single blanks and cut at 255 characters: 200 a's, a
  // blank and the first 54 of 100 b's. ParameterCount still counts the word that was cut, here 2.
  std::string Parameters;
  std::uint64_t ParameterCount;
};

// Has to stay above kBuildCases, which reads it while it is itself being initialised; within one
// source file that happens in order of definition.
const std::string k255(255, 'x');

// A '!' turns letters off up to the end of its word, even across '-' or '/': after "-pk", "-q!p-k"
// leaves only Q. In Env it runs across blanks to the end of the text, so "pqk!p k" also leaves Q.
// A value letter ignores it, and when given again moves to the end with its new digit: "-ab2c"
// then "-b3" gives "ACB" and "##3".
const BuildCase kBuildCases[] = {
    // The program's own letters, folded.
    {"two letters in one word", "MDQPGK", true, "", {"-qk"}, "QK", "##", "", "", 0},
    {"slash and upper case", "MDQPGK", true, "", {"/q", "/K", "-p"}, "QKP", "###", "", "", 0},
    {"separators inside a word", "MDQPGK", true, "", {"-q/k-p"}, "QKP", "###", "", "", 0},
    {"command line undoes env", "MDQPGK", true, "qp", {"-!p"}, "Q", "#", "", "", 0},
    {"negation within a word", "MDQPGK", true, "", {"-q!qk"}, "", "", "", "", 0},
    {"off before on leaves no trace", "MDQPGK", true, "", {"-!q", "-q"}, "Q", "#", "", "", 0},
    {"digit and unknown letter", "MDQPGK", true, "", {"-qx3"}, "Q", "#", "X3", "", 0},
    {"question mark as option", "MDQPGK", true, "", {"-?"}, "", "", "?", "", 0},
    {"question mark as parameter", "MDQPGK", true, "", {"?"}, "", "", "", "?", 1},
    {"parameters around a word", "MDQPGK", true, "", {"a", "-q", "b"}, "Q", "#", "", "a b", 2},
    {"env junk ignored", "MDQPGK", true, "x q", {}, "Q", "#", "", "", 0},
    {"env negation then word", "MDQPGK", true, "q!q", {"-q"}, "Q", "#", "", "", 0},
    // Edges of the syntax.
    {"nothing at all", "MDQPGK", true, "", {}, "", "", "", "", 0},
    {"bare separators", "MDQPGK", true, "", {"-", "/", "-!", "/!"}, "", "", "", "", 0},
    {"negation across dash", "MDQPGK", true, "", {"-pk", "-q!p-k"}, "Q", "#", "", "", 0},
    {"negation across slash", "MDQPGK", true, "", {"-pk", "/q!p/k"}, "Q", "#", "", "", 0},
    {"negation ends with its word", "MDQPGK", true, "", {"-!q", "-pq"}, "PQ", "##", "", "", 0},
    {"env negation runs to its end", "MDQPGK", true, "pqk!p k", {}, "Q", "#", "", "", 0},
    {"env negation of what is off", "MDQPGK", true, "!q", {"-q"}, "Q", "#", "", "", 0},
    {"repeats keep first place", "MDQPGK", true, "k", {"-qpq", "-kq"}, "KQP", "###", "", "", 0},
    {"env never collects", "MDQPGK", true, "3?z #\t-/q", {}, "Q", "#", "", "", 0},
    {"trailing dash is a parameter", "MDQPGK", true, "", {"q-", "-q"}, "Q", "#", "", "q-", 1},
    {"every bad character kept", "MDQPGK", true, "", {"-a1q", "/#b"}, "Q", "#", "A1#B", "", 0},
    {"bad bytes kept as given", "MDQPGK", true, "", {"-\xC3\xA9"}, "", "", "\xC3\xA9", "", 0},
    // Long option words are the caller's; two dashes before a non-word stay letters.
    {"long words passed over", "MDQPGK", true, "", {"--dryrun", "-q", "--k"}, "Q", "#", "", "", 0},
    {"long words of any bytes",
     "MDQPGK",
     true,
     "",
     {"--9k", "--?", "--\xC3", "-p"},
     "P",
     "#",
     "",
     "",
     0},
    {"dashes before separators", "MDQPGK", true, "", {"---q", "--/p", "--"}, "QP", "##", "", "", 0},
    {"dashes before negation", "MDQPGK", true, "k", {"--!k"}, "", "", "", "", 0},
    // Case without folding.
    {"no fold: wrong case invalid", "MDQPGK", false, "q", {"-q", "-Qm"}, "Q", "#", "qm", "", 0},
    {"no fold: two cases apart", "aA", false, "", {"-Aa"}, "Aa", "##", "", "", 0},
    {"no fold: accent not a letter", "AB3C", false, "", {"-\x83"}, "", "", "\x83", "", 0},
    {"fold: accent as its capital", "AB3C", true, "", {"-\x83"}, "A", "#", "", "", 0},
    {"fold: letter list upper-cased", "ab3c", true, "", {"-AB1"}, "AB", "#1", "", "", 0},
    // Value letters.
    {"value letter", "AB3C", true, "", {"-ab2c"}, "ABC", "#2#", "", "", 0},
    {"value given again moves", "AB3C", true, "", {"-ab2c", "-b3"}, "ACB", "##3", "", "", 0},
    {"value out of range", "AB3C", true, "", {"-ab2c", "-b4"}, "ABC", "#2#", "B4", "", 0},
    {"value ignores negation", "AB3C", true, "", {"-!b1"}, "B", "1", "", "", 0},
    {"value takes any next char", "AB3C", true, "", {"-b!a"}, "A", "#", "B!", "", 0},
    {"value letter last in word", "AB3C", true, "", {"-ab"}, "A", "#", "B", "", 0},
    {"value letter alone", "AB3C", true, "", {"-b", "-c"}, "C", "#", "B", "", 0},
    {"value letter last in env", "AB3C", true, "ab", {}, "A", "#", "", "", 0},
    {"value from env", "AB3C", true, "b 2", {}, "B", "2", "", "", 0},
    {"value limit zero", "B0", true, "", {"-b0", "-b1"}, "B", "0", "B1", "", 0},
    {"letter list digit run cut", "B34C", true, "", {"-b3c", "-b4"}, "BC", "3#", "B4", "", 0},
    // The 255-character limits.
    {"env text to its last char",
     "MDQPGK",
     true,
     std::string(254, ' ') + "q",
     {},
     "Q",
     "#",
     "",
     "",
     0},
    {"env text beyond 255 dropped",
     "MDQPGK",
     true,
     std::string(255, ' ') + "q",
     {},
     "",
     "",
     "",
     "",
     0},
    {"letter list beyond 255 dropped",
     std::string(255, '#') + "Q",
     true,
     "",
     {"-q"},
     "",
     "",
     "Q",
     "",
     0},
    {"bad chars cut at 255",
     "MDQPGK",
     true,
     "",
     {"-" + k255 + "yq"},
     "Q",
     "#",
     std::string(255, 'X'),
     "",
     0},
    {"parameters cut at 255",
     "MDQPGK",
     true,
     "",
     {std::string(200, 'a'), std::string(100, 'b')},
     "",
     "",
     "",
     std::string(200, 'a') + " " + std::string(54, 'b'),
     2},
};

TEST_F(OptionParserTest, BuildsLettersValuesRejectsAndParameters) {
  for (const BuildCase& c : kBuildCases) {
    // Must come before the build, which picks up the command line from the fake host and not from
    // an argument.
    FakeArgs(c.Args);
    BuildOptionSet(c.Env, c.LetterList, c.Fold);
    EXPECT_EQ(OptionSet.Letters, c.Letters) << c.Label;
    EXPECT_EQ(OptionSet.Values, c.Values) << c.Label;
    EXPECT_EQ(OptionSet.InvalidLetters, c.Invalid) << c.Label;
    EXPECT_EQ(OptionSet.Parameters, c.Parameters) << c.Label;
    EXPECT_EQ(OptionSet.ParameterCount, c.ParameterCount) << c.Label;
    EXPECT_EQ(OptionSet.LetterCount, c.Letters.size()) << c.Label;
    EXPECT_EQ(OptionSet.FoldCase, c.Fold) << c.Label;
  }
}

// A digit counts as a limit only directly after its letter, and only the first one: "B34" gives
// limit 3, while in "A-3B" the dash parts the 3 from A, so both letters get '#'.
TEST_F(OptionParserTest, SplitsTheLetterSpecification) {
  struct {
    const char* LetterList;
    const char* Letters;
    const char* Limits;
  } cases[] = {
      {"MDQPGK", "MDQPGK", "######"},
      {"AB3C", "ABC", "#3#"},
      {"B34", "B", "3"},
      {"3AB", "AB", "##"},
      {"A-3B", "AB", "##"},
      {"A3-B9", "AB", "39"},
      {"", "", ""},
      {"-3", "", ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that an empty specification must clear both strings, not merely leave
    // them alone.
    std::string letters = "stale";
    std::string limits = "stale";
    SplitLetterSpec(c.LetterList, letters, limits);
    EXPECT_EQ(letters, c.Letters) << c.LetterList;
    EXPECT_EQ(limits, c.Limits) << c.LetterList;
  }
}

// Two dashes make a long word only if something other than '-', '/' or '!' follows; "--" alone is
// not one.
TEST_F(OptionParserTest, FindsLongOptionWords) {
  struct {
    const char* Word;
    bool Long;
  } words[] = {
      {"--dry-run", true}, {"--DryRun", true},  {"--k", true},    {"--9", true},
      {"--", false},       {"---q", false},     {"--!k", false},  {"--/q", false},
      {"--?", true},       {"-dry-run", false}, {"/-dry", false}, {"", false},
  };
  for (const auto& w : words) EXPECT_EQ(IsLongOptionWord(w.Word), w.Long) << w.Word;

  // Words in a text end at a blank or a TAB, and the dashes must open the word: "q--dry-run"
  // yields nothing. An empty result means none was found.
  struct {
    const char* Text;
    const char* First;
  } texts[] = {
      {"--dry-run", "--dry-run"},      // alone
      {"q --dry-run k", "--dry-run"},  // among letters
      {"k\t--help", "--help"},         // after a TAB
      {"--x --y", "--x"},              // the first of two
      {"q--dry-run", ""},              // not a word of its own
      {"-- ---q --!k", ""},            // dashes before what is no word
      {"", ""},
  };
  for (const auto& t : texts) EXPECT_EQ(FirstLongOptionWord(t.Text), t.First) << t.Text;
}

// Blanks go wherever they stand, also between letters, but a TAB stays.
TEST_F(OptionParserTest, EnvironmentLosesOnlyItsBlanks) {
  EXPECT_EQ(EnvOptionWord(" q p\t!k "), "qp\t!k");
  EXPECT_EQ(EnvOptionWord("   "), "");
}

TEST_F(OptionParserTest, AnswersQueriesAfterABuild) {
  FakeArgs({"-ab2c", "-b3"});
  // Leaves Letters "ACB" and Values "##3", since the second b moved to the end. The positions
  // asked for below follow from that: B is entry 3, not 2.
  BuildOptionSet("", "AB3C", true);
  EXPECT_EQ(OptionValue('b'), '3') << "value of b";
  // A plain letter that is on answers with itself in the case of the letter list; '\0' means it is
  // not on.
  EXPECT_EQ(OptionValue('a'), 'A') << "plain letter, folded";
  EXPECT_EQ(OptionValue('C'), 'C') << "plain letter as given";
  EXPECT_EQ(OptionValue('x'), '\0') << "unknown letter";
  EXPECT_EQ(OptionEntry(3), "B3") << "entry with value";
  EXPECT_EQ(OptionEntry(1), "A") << "entry without value";
  // Outside 1 to LetterCount the entry is one NUL character, not an empty string. It is built with
  // a length because a literal "\0" would convert to an empty string and the comparison would
  // fail.
  EXPECT_EQ(OptionEntry(0), std::string(1, '\0')) << "position 0";
  EXPECT_EQ(OptionEntry(4), std::string(1, '\0')) << "beyond the letters";

  FakeArgs({"-Q"});
  BuildOptionSet("", "MDQPGK", false);
  EXPECT_EQ(OptionValue('Q'), 'Q') << "no fold, same case";
  EXPECT_EQ(OptionValue('q'), '\0') << "no fold, other case";
}

// Positions start at 1 and skip option words, so "bc" is the second parameter although it is the
// third argument.
TEST_F(OptionParserTest, ParameterWordsByPosition) {
  FakeArgs({"a", "-q", "bc"});
  BuildOptionSet("", "MDQPGK", true);
  EXPECT_EQ(ParameterText(0), "") << "position 0";
  EXPECT_EQ(ParameterText(1), "a") << "first";
  EXPECT_EQ(ParameterText(2), "bc") << "second";
  EXPECT_EQ(ParameterText(3), "") << "beyond the count";
}

// The first build puts something in each field, and the second, with no input and the other fold
// setting, must leave none of it.
TEST_F(OptionParserTest, ABuildStartsFromEmpty) {
  FakeArgs({"-qx", "p"});
  BuildOptionSet("k", "MDQPGK", true);
  FakeArgs({});
  BuildOptionSet("", "MDQPGK", false);
  EXPECT_EQ(OptionSet.Letters, "") << "letters";
  EXPECT_EQ(OptionSet.Values, "") << "values";
  EXPECT_EQ(OptionSet.InvalidLetters, "") << "invalid";
  EXPECT_EQ(OptionSet.Parameters, "") << "parameters";
  EXPECT_EQ(OptionSet.ParameterCount, 0u) << "parameter count";
  EXPECT_EQ(OptionSet.LetterCount, 0u) << "letter count";
  EXPECT_FALSE(OptionSet.FoldCase) << "fold replaced";
  // Both cases are asked for because folding is now off, and a leftover letter would answer only
  // to its own case.
  for (char letter : std::string("MDQPGKmdqpgk")) {
    EXPECT_EQ(OptionValue(letter), '\0') << letter;
  }
  EXPECT_EQ(ParameterText(1), "") << "no parameters";
}

// A 16-bit count would come back to 0 here and pass for a clean command line.
TEST_F(OptionParserTest, CountsEveryParameterWithoutWrapping) {
  // Joined, these words would take 131071 characters, so the count cannot be derived from the
  // text, which stops at 255.
  FakeArgs(std::vector<std::string>(65536, "x"));
  BuildOptionSet("", "MDQPGK", true);
  EXPECT_EQ(OptionSet.ParameterCount, 65536u) << "count";
  EXPECT_EQ(OptionSet.Parameters.size(), 255u) << "text cut";
  EXPECT_EQ(ParameterText(1), "x") << "first word";
}

}  // namespace
