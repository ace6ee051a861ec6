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
  std::vector<std::string> Lines(const std::string& data, std::size_t read_limit = 0) {
    FakeFiles["IN.TXT"].Data = data;
    TextFile file;
    TextAssign(file, "IN.TXT");
    file.ReadLimit = read_limit;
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

  // Every line of a file with the given bytes read as views, each as the pieces it came in.
  std::vector<std::vector<std::string>> Pieces(const std::string& data,
                                               std::size_t read_limit = 0) {
    FakeFiles["IN.TXT"].Data = data;
    TextFile file;
    TextAssign(file, "IN.TXT");
    file.ReadLimit = read_limit;
    TextReset(file);
    std::vector<std::vector<std::string>> lines;
    std::string_view piece;
    while (!TextEof(file)) {
      lines.emplace_back();
      do {
        TextReadLine(file, piece);
        lines.back().emplace_back(piece);
      } while (file.LineGoesOn);
    }
    TextClose(file);
    return lines;
  }

  // A listing of count short CR LF lines (40,000 of them fill more than three buffers).
  static std::string Entries(int count) {
    std::string data;
    for (int i = 0; i < count; ++i) data += "ENTRY" + std::to_string(i) + "\r\n";
    return data;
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
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.Data), c.Expected) << c.Label;
    // Refills of one or two bytes put every line end and mark at a refill's edge.
    for (std::size_t limit : {1u, 2u}) {
      EXPECT_EQ(Lines(c.Data, limit), c.Expected) << c.Label << ", refills of " << limit;
    }
  }
}

TEST_F(TextFileTest, LinesComeWholeAcrossBuffers) {
  // These cases put line ends and marks at the edges of the reader's buffer.
  constexpr std::size_t kBuffer = TextBufferSize;
  const std::string longest(3 * kBuffer + 5, 'x');
  const std::string fill(kBuffer - 1, 'y');  // its line end falls on the buffer's last byte
  struct Case {
    const char* Label;
    std::string Data;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"line over several buffers", longest + "\r\nz", {longest, "z"}},
      {"CR last in a buffer, LF first in the next", fill + "\r\nz", {fill, "z"}},
      {"CR last in a buffer, text next", fill + "\rz", {fill, "z"}},
      {"CR last in a buffer, CR next", fill + "\r\r\nz", {fill, "", "z"}},
      {"LF last in a buffer", fill + "\nz\n", {fill, "z"}},
      {"Ctrl-Z first in the next buffer", fill + "\r\x1Az\r\n", {fill}},
      {"Ctrl-Z inside a long line", longest + "\x1Az", {longest}},
      {"LF-only lines past a buffer",
       std::string(kBuffer / 2, 'a') + "\n" + std::string(kBuffer, 'b') + "\nc",
       {std::string(kBuffer / 2, 'a'), std::string(kBuffer, 'b'), "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.Data), c.Expected) << c.Label;
    // Refills of a page, as a probe reads, put these edges on a page's last byte.
    EXPECT_EQ(Lines(c.Data, 4096), c.Expected) << c.Label << ", refills of a page";
  }
}

TEST_F(TextFileTest, LongLinesReadAsViewsComeInPiecesThatStartWithTheHead) {
  // Lines of several buffers, with their ends and marks on either side of a buffer's edge and
  // just past the head.
  constexpr std::size_t kBuffer = TextBufferSize;
  constexpr std::size_t kHead = TextLineHead;
  const std::string edge(2 * kBuffer - 1, 'e');  // its line end falls on a buffer's last byte
  const std::string longest(3 * kBuffer + 5, 'x');
  const std::string past_head(kHead + 1, 'h');
  struct Case {
    const char* Label;
    std::string Data;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"CR LF after several buffers", longest + "\r\nz", {longest, "z"}},
      {"CR last in a buffer, LF first in the next", edge + "\r\nz\r\n", {edge, "z"}},
      {"CR last in a buffer, text next", edge + "\rz", {edge, "z"}},
      {"CR last in a buffer, CR LF next", edge + "\r\r\nz", {edge, "", "z"}},
      {"LF last in a buffer", edge + "\nz\n", {edge, "z"}},
      {"one byte past the head", "a\r\n" + past_head + "\nb", {"a", past_head, "b"}},
      {"Ctrl-Z inside a long line", longest + "\x1Az", {longest}},
      {"the file ends inside a long line", "a\n" + longest, {"a", longest}},
  };
  for (const Case& c : cases) {
    // Refills of a page, as a probe reads, put the pieces' edges elsewhere.
    for (std::size_t limit : {std::size_t{0}, std::size_t{4096}}) {
      std::string label = std::string(c.Label) + (limit != 0 ? ", refills of a page" : "");
      std::vector<std::string> joined;
      for (const std::vector<std::string>& pieces : Pieces(c.Data, limit)) {
        joined.emplace_back();
        for (const std::string& piece : pieces) {
          EXPECT_LE(piece.size(), kHead + kBuffer) << label << ": a piece's size is bounded";
          joined.back() += piece;
        }
        if (pieces.size() > 1) {
          EXPECT_GT(pieces[0].size(), kHead) << label << ": the first piece holds the head";
        }
        if (joined.back().size() > kBuffer) {
          EXPECT_GT(pieces.size(), 1u) << label << ": a line longer than a buffer is not whole";
        }
      }
      EXPECT_EQ(joined, c.Expected) << label;
      EXPECT_EQ(Lines(c.Data, limit), c.Expected) << label << ", read whole";
    }
  }
}

TEST_F(TextFileTest, LinesOfEveryLengthEndWhereTheyEnd) {
  // Line ends on both sides of the 64 and 128 bytes that one step of the search looks at, and
  // past them, each after lines of every other length.
  std::string data;
  Lines_ expected;
  for (std::size_t size = 0; size < 300; ++size) {
    std::string line(size, static_cast<char>('a' + size % 26));
    data += line + (size % 3 == 0 ? "\n" : "\r\n");
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(data), expected);
}

TEST_F(TextFileTest, ManyShortLinesWithOneKindOfLineEnd) {
  // Each kind fills more than one buffer, so that a search for the absent end is reused.
  for (const char* end : {"\r\n", "\r", "\n"}) {
    std::string data;
    Lines_ expected;
    for (int i = 0; i < 200000; ++i) {
      std::string line = std::to_string(i);
      data += line + end;
      expected.push_back(line);
    }
    EXPECT_EQ(Lines(data), expected) << "line end "
                                     << (end[1]           ? "CR LF"
                                         : end[0] == '\r' ? "CR"
                                                          : "LF");
  }
}

TEST_F(TextFileTest, ReopenedFilesStartClean) {
  // Buffers pass from closed files to new ones: nothing of the last file may show through.
  EXPECT_EQ(Lines("first\rline\r\n" + std::string(5000, 'q')),
            (Lines_{"first", "line", std::string(5000, 'q')}))
      << "first file";
  EXPECT_EQ(Lines("\nx"), (Lines_{"", "x"})) << "second file";
  EXPECT_EQ(Lines(""), Lines_{}) << "empty file";
}

TEST_F(TextFileTest, BlocksHandOutEachByteOnceUpToTheCtrlZ) {
  std::string data;
  for (int i = 0; data.size() < 3 * TextBufferSize; ++i)
    data += "ENTRY" + std::to_string(i) + "\r\n";
  const std::string kept = data;
  data +=
      "\x1A"
      "after the mark";
  // A reader that takes all, half or none of what it is handed: what it leaves comes again at
  // the start of the next block, after which the pad is zero.
  for (int share : {1, 2, 0}) {
    FakeFiles["IN.TXT"].Data = data;
    TextFile file;
    TextAssign(file, "IN.TXT");
    file.ReadLimit = share == 0 ? 1000 : 0;
    TextReset(file);
    std::string taken;
    std::string_view bytes;
    std::size_t left = 0;
    while (TextReadBlock(file, bytes)) {
      ASSERT_GT(bytes.size(), left) << "share " << share;
      for (std::size_t at = 0; at < TextReadPad; ++at)
        ASSERT_EQ(bytes.data()[bytes.size() + at], 0);
      std::size_t count = share == 0 ? 0 : bytes.size() / share;
      if (share == 0 && bytes.size() == TextBufferSize) count = bytes.size();
      taken.append(bytes.substr(0, count));
      TextTake(file, count);
      left = bytes.size() - count;
    }
    EXPECT_TRUE(file.AtEnd);
    taken.append(bytes);
    EXPECT_EQ(taken, kept) << "share " << share;
    TextClose(file);
  }
}

// A reader that must see the whole file reads past a Ctrl-Z, and goes on from any offset.
TEST_F(TextFileTest, BlocksPastACtrlZAndFromAnOffset) {
  const std::string data = "A\r\n\x1A" + std::string(TextBufferSize, 'b') + "\x1Atail";
  FakeFiles["IN.TXT"].Data = data;
  TextFile file;
  file.KeepCtrlZ = true;
  TextAssign(file, "IN.TXT");
  TextReset(file);
  std::string taken;
  std::string_view bytes;
  while (TextReadBlock(file, bytes)) {
    taken.append(bytes);
    TextTake(file, bytes.size());
  }
  EXPECT_TRUE(taken == data) << "every byte, both marks included";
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
