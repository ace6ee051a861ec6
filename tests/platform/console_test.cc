// The console streams: what a terminal is shown of the bytes written to them.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fakes/fake_dos.h"
#include "platform/io_result.h"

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
    ConWrite(StdOut, "\x1b[2J");
    ConWrite(StdOut, "\xC3\xA1\r");
    ConWriteLine(StdOut, "");
    EXPECT_EQ(FakeStdOut, c.out) << c.label;
  }
}

// Standard error goes out at every write, standard output at every line end, or where its
// line ends are not written out (a diff to a file) in whole blocks and at a flush.
TEST(ConsoleTest, LinesEndInLfAndEachStreamIsWrittenOutWhenItsRuleSays) {
  FakeReset();
  ConStream out, err;
  ASSERT_TRUE(BindStdHandle(out, 1));
  ASSERT_TRUE(BindStdHandle(err, 2));
  ConWrite(out, "hel");
  ConWrite(err, "oops");
  EXPECT_EQ(FakeStdOut, "") << "standard output waits for the line end";
  EXPECT_EQ(FakeStdErr, "oops");
  ConWriteLine(out, "lo");
  EXPECT_EQ(FakeStdOut, "hello\n") << "written out at the line end, not at close";

  out.FlushEachLine = false;
  const std::string line(1000, 'd');
  std::string written;
  while (FakeStdOut.size() == 6) {
    ConWriteLine(out, line);
    written += line + "\n";
  }
  EXPECT_GE(FakeStdOut.size(), std::size_t{1} << 17) << "a whole block at once";
  ConWriteLine(out, "tail");
  ConFlush(out);
  EXPECT_EQ(FakeStdOut, "hello\n" + written + "tail\n") << "the rest at the flush";

  for (int handle : {0, 4}) EXPECT_TRUE(BindStdHandle(out, handle)) << handle;
  EXPECT_FALSE(BindStdHandle(out, 3));
}

// A failed write (a closed pipe, a full disk) is reported once and what waited is dropped, so
// that the report of the end is not preceded by the same bytes again; an unbound stream is not
// open.
TEST(ConsoleTest, AFailedWriteDropsWhatWaitedAndAnUnboundStreamIsNotOpen) {
  FakeReset();
  IoChecking = false;
  ConStream out;
  ConWriteLine(out, "never bound");
  EXPECT_EQ(IoResult(), IoNotOpen);
  ASSERT_TRUE(BindStdHandle(out, 1));
  ConWrite(out, "lost");
  FakeFailOn("write", "STDOUT", DosWriteFault);
  ConWriteLine(out, " line");
  EXPECT_EQ(IoResult(), DosWriteFault);
  ConWriteLine(out, "next");
  ConClose(out);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(FakeStdOut, "next\n");
  ConWriteLine(out, "after the close");
  EXPECT_EQ(IoResult(), IoNotOpen);
  IoChecking = true;
}

}  // namespace
