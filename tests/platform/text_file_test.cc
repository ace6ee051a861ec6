#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "fakes/fake_dos.h"
#include "platform/console.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    IoChecking = true;
  }
};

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

TEST_F(TextFileTest, LinesWrittenInPartsComeOutWholeAcrossBuffers) {
  TextFile file;
  TextAssign(file, "OUT.TXT");
  TextRewrite(file);
  std::string expected;
  // Enough lines that some meet the end of the buffer in each of their parts.
  for (int i = 0; i < 20000; ++i) {
    std::string head(i % 7, 'h');
    std::string middle(i % 3, 'm');
    std::string tail(i % 11, 't');
    TextWriteLine(file, head, middle, tail);
    expected += head + middle + tail + "\r\n";
  }
  TextWriteLine(file, std::string(200000, 'h'), "m", std::string(3, 't'));
  expected += std::string(200000, 'h') + "mttt\r\n";
  TextClose(file);
  EXPECT_EQ(FakeFiles["OUT.TXT"].Data, expected);

  BindStdHandle(StdOut, 1);
  TextWriteLine(StdOut, "a", "b", "c");
  EXPECT_EQ(FakeStdOut, "abc\n") << "console line end";
}

TEST_F(TextFileTest, BlocksHandOutEachByteOnce) {
  std::string data;
  for (int i = 0; data.size() < 3 * TextBufferSize; ++i)
    data += "ENTRY" + std::to_string(i) + "\r\n";
  // A Ctrl-Z is a byte like any other here: the text's end is the line splitter's business.
  data +=
      "\x1A"
      "after the mark";
  // A reader that takes all, half or none of what it is handed: what it leaves comes again at
  // the start of the next block.
  for (int share : {1, 2, 0}) {
    FakeFiles["IN.TXT"].Data = data;
    TextFile file;
    TextAssign(file, "IN.TXT");
    TextReset(file);
    std::string taken;
    std::string_view bytes;
    std::size_t left = 0;
    while (TextReadBlock(file, bytes, share == 0 ? 1000 : 0)) {
      ASSERT_GT(bytes.size(), left) << "share " << share;
      std::size_t count = share == 0 ? 0 : bytes.size() / share;
      if (share == 0 && bytes.size() == TextBufferSize) count = bytes.size();
      taken.append(bytes.substr(0, count));
      TextTake(file, count);
      left = bytes.size() - count;
    }
    EXPECT_TRUE(file.AtEnd);
    taken.append(bytes);
    EXPECT_EQ(taken, data) << "share " << share;
    TextClose(file);
  }
}

TEST_F(TextFileTest, BlocksFromAnOffset) {
  const std::string data = "A\r\n\x1A" + std::string(TextBufferSize, 'b') + "\x1Atail";
  FakeFiles["IN.TXT"].Data = data;
  TextFile file;
  TextAssign(file, "IN.TXT");
  TextReset(file);
  std::string_view bytes;
  for (std::size_t offset : {std::size_t{3}, data.size() - 5, std::size_t{0}}) {
    TextSeek(file, static_cast<std::int64_t>(offset));
    ASSERT_TRUE(TextReadBlock(file, bytes)) << offset;
    EXPECT_TRUE(bytes == std::string_view(data).substr(offset, bytes.size())) << offset;
  }
  TextClose(file);
}

TEST_F(TextFileTest, WritesHandTheKernelWholeBuffers) {
  TextFile file;
  TextAssign(file, "OUT.TXT");
  TextRewrite(file);
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    // Small writes, and now and then one of more than a buffer, which goes out straight.
    std::string text = i % 5000 == 4999 ? std::string(TextBufferSize + 7, 'b') : "line\r\n";
    TextWrite(file, text);
    expected += text;
  }
  TextClose(file);
  EXPECT_EQ(FakeFiles["OUT.TXT"].Data, expected);
  ASSERT_FALSE(FakeWriteSizes.empty());
  for (std::size_t i = 0; i + 1 < FakeWriteSizes.size(); ++i) {
    EXPECT_GE(FakeWriteSizes[i], TextBufferSize) << "write " << i;
  }
}

TEST_F(TextFileTest, AFailedWriteEmptiesTheBufferAndIsReportedOnce) {
  TextFile file;
  TextAssign(file, "OUT.TXT");
  TextRewrite(file);
  FakeFailOn("write", "OUT.TXT", DosWriteFault);
  IoChecking = false;
  for (int i = 0; i < 40000; ++i) TextWriteLine(file, "ENTRY");
  EXPECT_EQ(IoResult(), DosWriteFault);
  TextClose(file);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_LT(FakeFiles["OUT.TXT"].Data.size(), 40000u * 7);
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
  IoChecking = false;
  std::string_view bytes;
  EXPECT_FALSE(TextReadBlock(file, bytes));
  EXPECT_FALSE(file.AtEnd) << "a failure is not the end";
  EXPECT_EQ(IoResult(), DosReadFault);
  EXPECT_TRUE(TextReadBlock(file, bytes)) << "a later read reads again";
  EXPECT_EQ(bytes, "a\r\n");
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

TEST_F(TextFileTest, ConsoleLinesEndInLfAndStandardErrorIsUnbuffered) {
  TextFile out;
  TextFile err;
  ASSERT_TRUE(BindStdHandle(out, 1));
  ASSERT_TRUE(BindStdHandle(err, 2));
  TextWrite(out, "hel");
  TextWrite(err, "oops");
  EXPECT_EQ(FakeStdOut, "");  // standard output waits for the line end
  EXPECT_EQ(FakeStdErr, "oops");
  TextWriteLine(out, "lo");
  EXPECT_EQ(FakeStdOut, "hello\n");  // written out at the line end, not at close
  TextFile other;
  EXPECT_FALSE(BindStdHandle(other, 3));
}

}  // namespace
