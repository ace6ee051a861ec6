/*
 * Reads text files out of the fake DOS and checks both the bytes handed out and the way failures
 * are reported. A file is assigned, reset, then read with TextReadBlock, which gives a view of the
 * bytes waiting; TextTake says how many of them were used. IoChecking is shared by the tests and
 * decides whether a failure waits in IoResult or ends the program.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "fakes/fake_dos.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    // One test below leaves checking off, so it goes back on before each test.
    IoChecking = true;
  }
};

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
    // With share 0 nothing is taken until a block fills the whole buffer, as a full buffer has no
    // room for more; the assertion below wants every successful read to bring at least one new
    // byte.
    while (TextReadBlock(file, bytes, share == 0 ? 1000 : 0)) {
      ASSERT_GT(bytes.size(), left) << "share " << share;
      std::size_t count = share == 0 ? 0 : bytes.size() / share;
      if (share == 0 && bytes.size() == TextBufferSize) count = bytes.size();
      taken.append(bytes.substr(0, count));
      TextTake(file, count);
      left = bytes.size() - count;
    }
    EXPECT_TRUE(file.AtEnd);
    // The read that returns false still hands over what was left untaken, so the tail is counted
    // here.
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
  // The first Ctrl-Z, then the second (the tail is 5 bytes long), then back to the start. Nothing
  // is taken in between, so each seek must drop the block before it.
  for (std::size_t offset : {std::size_t{3}, data.size() - 5, std::size_t{0}}) {
    TextSeek(file, static_cast<std::int64_t>(offset));
    ASSERT_TRUE(TextReadBlock(file, bytes)) << offset;
    EXPECT_TRUE(bytes == std::string_view(data).substr(offset, bytes.size())) << offset;
  }
  TextClose(file);
}

TEST_F(TextFileTest, WithCheckingOffFailuresWaitInTheIoResult) {
  TextFile file;
  TextAssign(file, "MISSING.TXT");
  // The soft reset returns the code itself, even with checking on, and leaves nothing behind in
  // IoResult.
  EXPECT_EQ(TextResetSoft(file), DosFileNotFound);
  EXPECT_EQ(IoResult(), 0);  // handed out once
  EXPECT_TRUE(IoChecking);

  FakeFiles["IN.TXT"].Data = "a\r\n";
  TextAssign(file, "IN.TXT");
  EXPECT_EQ(TextResetSoft(file), 0);
  // The fake fails one read only, which is why the second read below succeeds without any reset.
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
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        TextFile file;
        TextAssign(file, "MISSING.TXT");
        TextReset(file);
      },
      ::testing::ExitedWithCode(DosFileNotFound), "");
}

}  // namespace
