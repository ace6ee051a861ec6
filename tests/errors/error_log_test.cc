// The error log: dated lines added at the end of QUANDEL.ERR, and the date stamp.
#include "errors/error_log.h"

#include <gtest/gtest.h>

#include "fakes/fake_dos.h"
#include "platform/text_file.h"

namespace {

// Each test starts from an empty fake dated 5 March 1991, so the lines it logs begin with the
// stamp "05-Mar-1991" and two blanks.
class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    FakeDate = DosDate{1991, 3, 5};
    IoChecking = true;
  }
  // The count comes first because operator[] alone would add an empty QUANDEL.ERR to the map, and
  // the next report would then find a log that no code under test had made.
  static std::string Log() {
    return FakeFiles.count("QUANDEL.ERR") ? FakeFiles["QUANDEL.ERR"].Data : "(none)";
  }
};

TEST_F(ErrorLogTest, TheFirstReportCreatesTheLogAndLaterOnesAppend) {
  EXPECT_TRUE(LogError("DOS Error 5"));
  EXPECT_TRUE(LogError("File access denied at 0001:02A3"));
  const std::string first =
      "05-Mar-1991  DOS Error 5\r\n"
      "05-Mar-1991  File access denied at 0001:02A3\r\n";
  EXPECT_EQ(Log(), first) << "created with two lines";

  // The date moves on between reports to show that the stamp is taken anew for each line.
  FakeDate = DosDate{1991, 3, 6};
  EXPECT_TRUE(LogError("I/O Error 101"));
  // An empty text still gets its line: the stamp, two blanks and the line end.
  EXPECT_TRUE(LogError(""));
  EXPECT_EQ(Log(), first +
                       "06-Mar-1991  I/O Error 101\r\n"
                       "06-Mar-1991  \r\n")
      << "two more below, the first two unchanged";
}

// The end mark counts only in the last 128 bytes. With 127 bytes after it the mark is the 128th
// byte from the end and the log is cut there; with 128 after it, it is the 129th and stays as
// data. In the case of two marks the first lies 123 bytes from the end (1 + 1 + 1 + 120), so both
// are in the tail and the earlier one decides.
TEST_F(ErrorLogTest, AnEndOfFileMarkNearTheEndCutsTheLogFirst) {
  const std::string line = "01-Jan-1990  DOS Error 2\r\n";  // 26 bytes
  const std::string added = "05-Mar-1991  new\r\n";
  const std::string pad(120, 'p');
  struct Case {
    const char* Label;
    std::string Before;
    std::string After;
  };
  const Case cases[] = {
      {"mark at the very end", line + "\x1A", line + added},
      {"mark 128 bytes from the end", line + "\x1A" + std::string(127, 'p'), line + added},
      {"first of two marks in the tail", line + "\x1A" + "x\x1A" + pad, line + added},
      {"mark 129 bytes from the end stays", line + "\x1A" + std::string(128, 'p'),
       line + "\x1A" + std::string(128, 'p') + added},
      {"no mark", line, line + added},
  };
  for (const Case& c : cases) {
    FakeFiles["QUANDEL.ERR"] = FakeFile{c.Before};
    EXPECT_TRUE(LogError("new")) << c.Label;
    EXPECT_EQ(Log(), c.After) << c.Label;
  }
}

// The limit covers the two blanks and the text but not the 11 characters of the date: 2 + 253 =
// 255, so 47 of the 300 are dropped.
TEST_F(ErrorLogTest, TheTwoBlanksAndTheTextAreKeptTo255Characters) {
  EXPECT_TRUE(LogError(std::string(300, 'x')));
  EXPECT_EQ(Log(), "05-Mar-1991  " + std::string(253, 'x') + "\r\n");
}

TEST_F(ErrorLogTest, AnExistingLogIsNeverEmptied) {
  const std::string old_log = "01-Jan-1990  DOS Error 2\r\n";
  FakeFiles["QUANDEL.ERR"] = FakeFile{old_log};
  FakeFailOn("open-own", "QUANDEL.ERR", 4);  // once: the second attempt succeeds
  EXPECT_TRUE(LogError("new"));
  EXPECT_EQ(Log(), old_log + "05-Mar-1991  new\r\n") << "appended after a passing failure";
}

// Each case runs in the death test's child process, so files and failures set there do not reach
// the next case. The read-only log needs no injected failure, since DosOpenOwn refuses it at each
// attempt.
TEST_F(ErrorLogTest, ALogThatCannotBeWrittenEndsTheRunWithItsCode) {
  struct Case {
    const char* Label;
    bool Exists;
    bool ReadOnly;
    const char* FailOp;
    int Code;
  };
  const Case cases[] = {
      {"read-only log", true, true, "", 5},
      {"log that cannot be created", false, false, "open-own", 150},
      {"full disk", false, false, "write", 101},
      {"failing open of an existing log", true, false, "open-own", 4},
      {"tail that cannot be read for its end mark", true, false, "read", 100},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          FakeExitExpected = true;
          if (c.Exists) {
            FakeFiles["QUANDEL.ERR"].Data = "old\r\n";
            FakeFiles["QUANDEL.ERR"].ReadOnly = c.ReadOnly;
          }
          if (*c.FailOp != '\0') {
            // An injected failure is used up by the step it meets, and an open that fails once is
            // tried again, so a lasting failure has to be queued twice.
            FakeFailOn(c.FailOp, "QUANDEL.ERR", c.Code);
            FakeFailOn(c.FailOp, "QUANDEL.ERR", c.Code);
          }
          (void)LogError("text");
        },
        ::testing::ExitedWithCode(c.Code), "")
        << c.Label;
  }
}

// Whatever else holds the log's name is neither written nor cut at its Ctrl-Z.
TEST_F(ErrorLogTest, ALogThatIsNotTheRunnersOwnIsLeftAsItIs) {
  const std::string data = "root's\x1A secret\r\n";
  struct Case {
    const char* Label;
    DosEntry Kind;
    bool NotOwn;
  };
  const Case cases[] = {
      {"another's file or a second name", DosEntry::File, true},
      {"a link", DosEntry::Link, false},
      {"a FIFO", DosEntry::Other, false},
      {"a directory", DosEntry::Directory, false},
  };
  for (const Case& c : cases) {
    FakeReset();
    FakeFiles["QUANDEL.ERR"] = FakeFile{data, false, c.Kind, c.NotOwn};
    EXPECT_FALSE(LogError("new")) << c.Label;
    EXPECT_EQ(Log(), data) << c.Label;
    // The whole step list is compared: one open, with no retry, read, truncation or write after
    // it.
    EXPECT_EQ(FakeLog, std::vector<std::string>{"open-own QUANDEL.ERR"})
        << c.Label << ": tried once";
  }
}

// A month outside 1 to 12 gives XXX. The year has at least two digits and keeps its first four, so
// 7 becomes 07 and 12345 becomes 1234.
TEST(DateStampTest, DayMonthNameAndYear) {
  struct Case {
    DosDate Date;
    const char* Stamp;
  };
  const Case cases[] = {
      {{1991, 3, 5}, "05-Mar-1991"},   {{2024, 1, 1}, "01-Jan-2024"},
      {{2023, 12, 31}, "31-Dec-2023"}, {{1980, 10, 10}, "10-Oct-1980"},
      {{1991, 0, 5}, "05-XXX-1991"},   {{1991, 13, 5}, "05-XXX-1991"},
      {{7, 6, 9}, "09-Jun-07"},        {{12345, 2, 28}, "28-Feb-1234"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateStampOf(c.Date), c.Stamp)
        << c.Date.Year << "-" << c.Date.Month << "-" << c.Date.Day;
  }
  FakeDate = DosDate{2099, 12, 31};
  EXPECT_EQ(DateStamp(), "31-Dec-2099") << "today from DOS";
}

}  // namespace
