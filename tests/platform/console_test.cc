// The console streams: what a terminal is shown of the bytes written to them.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fakes/fake_dos.h"

namespace {

// The guard belongs to the stream: every write to a terminal's stream goes through it, and
// a UTF-8 locale keeps printable UTF-8 whole.
TEST(ConsoleTest, ATerminalsStreamShowsEveryWriteAsCatVDoes) {
  struct Case {
    const char* label;
    bool terminal;
    std::map<std::string, std::string> env;
    std::string out;
  } cases[] = {
      {"a pipe", false, {{"LANG", "C.UTF-8"}}, "\x1b[2J\xC3\xA1\r\n"},
      {"a terminal, C locale", true, {}, "^[[2JM-CM-!^M\n"},
      {"a terminal, UTF-8", true, {{"LANG", "en_US.UTF-8"}}, "^[[2J\xC3\xA1^M\n"},
      {"LC_ALL before LANG", true, {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, "^[[2JM-CM-!^M\n"},
      {"LC_CTYPE", true, {{"LC_CTYPE", "de_DE.utf8@euro"}}, "^[[2J\xC3\xA1^M\n"},
  };
  for (const Case& c : cases) {
    FakeReset();
    FakeEnv = c.env;
    if (c.terminal) FakeTerminals.insert(1);
    (void)BindStdHandle(StdOut, 1);
    TextWrite(StdOut, "\x1b[2J");
    TextWrite(StdOut, "\xC3\xA1\r");
    TextWriteLine(StdOut, "");
    EXPECT_EQ(FakeStdOut, c.out) << c.label;
  }
}

}  // namespace
