#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "fakes/fake_dos.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    IoChecking = true;
  }

  // Every line of a file with the given bytes, as the reader hands them out.
  std::vector<std::string> Lines(const std::string& data) {
    FakeFiles["IN.TXT"].Data = data;
    TextFile file;
    TextAssign(file, "IN.TXT");
    TextReset(file);
    std::vector<std::string> lines;
    std::string line;
    while (!TextEof(file)) {
      TextReadLine(file, line);
      lines.push_back(line);
    }
    TextClose(file);
    return lines;
  }

  using Lines_ = std::vector<std::string>;
};

TEST_F(TextFileTest, LinesEndAtCrCrLfOrLfAndCtrlZEndsTheFile) {
  struct Case {
    const char* Label;
    std::string Data;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR only", "a\rb\r", {"a", "b"}},
      {"LF only", "a\nb\n", {"a", "b"}},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"empty lines", "\r\n\r\n\n", {"", "", ""}},
      {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"last line without end", "a\r\nlast", {"a", "last"}},
      {"Ctrl-Z ends",
       "a\r\nb\x1A"
       "c\r\n",
       {"a", "b"}},
      {"Ctrl-Z after a line end", "a\r\n\x1A", {"a"}},
      {"Ctrl-Z first",
       "\x1A"
       "a\r\n",
       {}},
      {"empty file", "", {}},
      {"NUL bytes kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.Data), c.Expected) << c.Label;
}

TEST_F(TextFileTest, LongLinesComeWholeAcrossBuffers) {
  std::string longest(3000000, 'x');
  EXPECT_EQ(Lines(longest + "\r\nz"), (Lines_{longest, "z"}));
  // A CR that ends one read block and the LF that starts the next are one line end, whatever
  // the block size (a power of two).
  for (std::size_t block = 1 << 12; block <= 1 << 22; block <<= 1) {
    std::string first(block - 1, 'y');
    EXPECT_EQ(Lines(first + "\r\nz"), (Lines_{first, "z"})) << block;
  }
}

TEST_F(TextFileTest, WrittenLinesEndInCrLfWithoutCtrlZ) {
  TextFile file;
  TextAssign(file, "OUT.TXT");
  TextRewrite(file);
  TextWriteLine(file, "one");
  TextWrite(file, "tw");
  TextWriteLine(file, "o");
  TextWriteLine(file, std::string(100000, 'z'));
  TextClose(file);
  EXPECT_EQ(FakeFiles["OUT.TXT"].Data, "one\r\ntwo\r\n" + std::string(100000, 'z') + "\r\n");
}

TEST_F(TextFileTest, AppendCutsAtACtrlZInTheLast128Bytes) {
  struct Case {
    const char* Label;
    std::string Before;
    std::string After;
  };
  std::string early = "A\x1A" + std::string(200, 'b');  // the mark lies before the last 128
  const Case cases[] = {
      {"no mark", "old\r\n", "old\r\nnew\r\n"},
      {"mark at the end", "old\r\n\x1A", "old\r\nnew\r\n"},
      {"first of two marks",
       std::string(50, 'a') + "\x1A"
                              "x\x1A",
       std::string(50, 'a') + "new\r\n"},
      {"mark too early", early, early + "new\r\n"},
  };
  for (const Case& c : cases) {
    FakeFiles["LOG.TXT"].Data = c.Before;
    TextFile file;
    TextAssign(file, "LOG.TXT");
    TextAppend(file);
    TextWriteLine(file, "new");
    TextClose(file);
    EXPECT_EQ(FakeFiles["LOG.TXT"].Data, c.After) << c.Label;
  }
}

TEST_F(TextFileTest, WithCheckingOffFailuresWaitInTheIoResult) {
  TextFile file;
  TextAssign(file, "MISSING.TXT");
  EXPECT_EQ(TextResetSoft(file), DosFileNotFound);
  EXPECT_EQ(IoResult(), 0);  // handed out once
  EXPECT_TRUE(IoChecking);

  FakeFiles["IN.TXT"].Data = "a\r\n";
  TextAssign(file, "IN.TXT");
  EXPECT_EQ(TextResetSoft(file), 0);
  FakeFailOn("read", "IN.TXT", DosReadFault);
  std::string line;
  EXPECT_EQ(TextReadLineSoft(file, line), DosReadFault);
}

TEST_F(TextFileTest, WithCheckingOnAFailureIsARunTimeErrorWithItsCode) {
  FakeFiles["OUT.TXT"].ReadOnly = true;
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        TextFile file;
        TextAssign(file, "OUT.TXT");
        TextRewrite(file);
      },
      ::testing::ExitedWithCode(DosAccessDenied), "");
}

TEST_F(TextFileTest, ConsoleLinesEndInLf) {
  TextFile out;
  TextAssign(out, "");
  out.Handle = 1;
  out.Mode = TextMode::Output;
  out.LineEnd = "\n";
  out.FlushEachLine = true;
  out.Buffer.resize(16);
  TextWriteLine(out, "hello");
  EXPECT_EQ(FakeStdOut, "hello\n");  // written out at the line end, not at close
}

}  // namespace
