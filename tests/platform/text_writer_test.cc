// The writer: bytes out as written, in whole buffers, flushed and synced when asked.
#include "platform/text_writer.h"

#include <gtest/gtest.h>

#include "fakes/fake_dos.h"

namespace {

// Each test starts with the writer already open for appending to OUT.TXT, and with checking on.
class TextWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    IoChecking = true;
    TextAssign(file_, "OUT.TXT");
    TextAppend(file_);
  }

  static std::string Out() { return FakeFiles["OUT.TXT"].Data; }

  TextWriter file_;
};

TEST_F(TextWriterTest, BytesComeOutAsWrittenInWholeBuffers) {
  std::string expected;
  // Writes of every small size meet the end of the buffer at every offset; now and then one
  // of more than a buffer goes out straight.
  for (int i = 0; i < 60000; ++i) {
    // Small writes run from 0 to 12 bytes, line end included; the big ones come at i = 19999,
    // 39999 and 59999.
    std::string bytes = i % 20000 == 19999 ? std::string(TextBufferSize + 7, 'b')
                                           : std::string(i % 11, static_cast<char>('a' + i % 7));
    if (i % 5 == 0) bytes += "\r\n";
    TextWrite(file_, bytes);
    expected += bytes;
  }
  TextClose(file_);
  EXPECT_EQ(Out(), expected) << "nothing added: no line end, no Ctrl-Z";
  ASSERT_FALSE(FakeWriteSizes.empty());
  // The last write is left out, since closing sends whatever remains. Any other short write fails
  // the test, so bytes waiting when a big write arrives may not go out on their own.
  for (std::size_t i = 0; i + 1 < FakeWriteSizes.size(); ++i) {
    EXPECT_GE(FakeWriteSizes[i], TextBufferSize) << "write " << i;
  }
}

TEST_F(TextWriterTest, AFlushWritesOutWhatWaitsAndASyncForcesItAfter) {
  TextWrite(file_, "one");
  EXPECT_EQ(Out(), "") << "waiting";
  TextFlush(file_);
  EXPECT_EQ(Out(), "one");
  TextWrite(file_, "two");
  // Cleared after the write of "two", so that the log holds just what the sync does. The order
  // matters: a sync ahead of the write would not cover those bytes.
  FakeLog.clear();
  TextSync(file_);
  EXPECT_EQ(FakeLog, (std::vector<std::string>{"write OUT.TXT", "sync OUT.TXT"}));
  TextClose(file_);
  TextAssign(file_, "OUT.TXT");
  TextAppend(file_);
  TextWrite(file_, "three");
  TextClose(file_);
  EXPECT_EQ(Out(), "onetwothree") << "appended at the end";
}

TEST_F(TextWriterTest, AFailedWriteEmptiesTheBufferAndIsReportedOnce) {
  FakeFailOn("write", "OUT.TXT", DosWriteFault);
  IoChecking = false;
  for (int i = 0; i < 40000; ++i) TextWrite(file_, "ENTRY\r\n");
  // The code must outlast whatever writes follow the failed one; reading it here clears it. The
  // close then reports 0, as the lost bytes are not tried again, and the file ends up shorter than
  // the 280000 bytes written.
  EXPECT_EQ(IoResult(), DosWriteFault);
  TextClose(file_);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_LT(Out().size(), 40000u * 7);
  TextWrite(file_, "closed");
  EXPECT_EQ(IoResult(), IoNotOpen);
  IoChecking = true;
}

TEST_F(TextWriterTest, AbandonedBytesAreNeverWritten) {
  TextWrite(file_, "given up");
  FakeFailOn("close", "OUT.TXT", DosWriteFault);
  // Checking is on, so a reported close failure would end the program: abandoning has to swallow
  // it and still give up the handle.
  TextAbandon(file_);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(file_.Handle, DosNoHandle);
}

TEST_F(TextWriterTest, WithCheckingOnAFailureIsARunTimeErrorWithItsCode) {
  // The single byte only waits in the buffer after TextWrite, so the fault strikes when TextClose
  // writes it out.
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeFailOn("write", "OUT.TXT", DosWriteFault);
        TextWrite(file_, "x");
        TextClose(file_);
      },
      ::testing::ExitedWithCode(DosWriteFault), "");
}

}  // namespace
