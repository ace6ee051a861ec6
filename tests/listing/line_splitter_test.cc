// The line splitter over files in the in-memory host: where lines end, how a long line comes
// in pieces, and the bytes past the Ctrl-Z for a reader that keeps them.
#include "listing/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_dos.h"
#include "listing/space_counter.h"
#include "platform/text_file.h"

namespace {

using Lines_ = std::vector<std::string>;

// A line's pieces as they came, with the line end it came to.
struct SplitLineSeen {
  std::vector<std::string> Pieces;
  LineEnd End = LineEnd::None;
};

class LineSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    IoChecking = true;
  }

  // Every line of a file with the given bytes, each as the pieces it came in; with keep, the
  // pieces past the Ctrl-Z too.
  static std::vector<SplitLineSeen> Split(const std::string& data, std::size_t read_size = 0,
                                          bool keep = false) {
    FakeFiles["IN.TXT"].Data = data;
    TextFile file;
    TextAssign(file, "IN.TXT");
    TextReset(file);
    LineSplitter split;
    SplitStart(split, file, read_size, keep);
    std::vector<SplitLineSeen> lines;
    LinePiece piece;
    bool in_line = false;
    while (SplitLine(split, piece)) {
      EXPECT_EQ(piece.Head, !in_line) << "a piece begins a line when none goes on";
      if (!in_line) lines.emplace_back();
      lines.back().Pieces.emplace_back(piece.Text);
      lines.back().End = piece.End;
      in_line = piece.End == LineEnd::GoesOn;
    }
    EXPECT_FALSE(in_line) << "the last line ends";
    TextClose(file);
    return lines;
  }

  // Every line of a file with the given bytes, put together from its pieces.
  static Lines_ Lines(const std::string& data, std::size_t read_size = 0) {
    Lines_ lines;
    for (const SplitLineSeen& line : Split(data, read_size)) {
      lines.emplace_back();
      for (const std::string& piece : line.Pieces) lines.back() += piece;
    }
    return lines;
  }

  // Every line of a file with the given bytes, each as the pieces it came in.
  static std::vector<std::vector<std::string>> Pieces(const std::string& data,
                                                      std::size_t read_size = 0) {
    std::vector<std::vector<std::string>> lines;
    for (const SplitLineSeen& line : Split(data, read_size)) lines.push_back(line.Pieces);
    return lines;
  }
};

TEST_F(LineSplitterTest, LinesEndAtCrCrLfOrLfAndCtrlZEndsTheFile) {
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

TEST_F(LineSplitterTest, LinesComeWholeAcrossBuffers) {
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

TEST_F(LineSplitterTest, LongLinesReadAsViewsComeInPiecesThatStartWithTheHead) {
  // Lines of several buffers, with their ends and marks on either side of a buffer's edge and
  // just past the head.
  constexpr std::size_t kBuffer = TextBufferSize;
  constexpr std::size_t kHead = CounterHead;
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

TEST_F(LineSplitterTest, LinesOfEveryLengthEndWhereTheyEnd) {
  // Line ends at every offset from a line's start, each after lines of every other length.
  std::string data;
  Lines_ expected;
  for (std::size_t size = 0; size < 300; ++size) {
    std::string line(size, static_cast<char>('a' + size % 26));
    data += line + (size % 3 == 0 ? "\n" : "\r\n");
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(data), expected);
}

TEST_F(LineSplitterTest, ManyShortLinesWithOneKindOfLineEnd) {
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

TEST_F(LineSplitterTest, ReopenedFilesStartClean) {
  // Buffers pass from closed files to new ones: nothing of the last file may show through.
  EXPECT_EQ(Lines("first\rline\r\n" + std::string(5000, 'q')),
            (Lines_{"first", "line", std::string(5000, 'q')}))
      << "first file";
  EXPECT_EQ(Lines("\nx"), (Lines_{"", "x"})) << "second file";
  EXPECT_EQ(Lines(""), Lines_{}) << "empty file";
}

TEST(FindLineEndTest, FindsWhatThePlainSearchFinds) {
  // Line ends at every offset of the first 128 bytes and past them, among bytes that are
  // neither, of every length, at every start: both searches stop at the same byte.
  std::string bytes(400, 'x');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 % 251);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') bytes[i] = '\t';
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{3}}) {
    for (std::size_t size = 0; size < 300; ++size) {
      for (std::size_t end = 0; end <= size + 1; end += 1 + end / 16) {
        std::string text = bytes.substr(at, size);
        if (end < size) text[end] = end % 2 == 0 ? '\r' : '\n';
        const char* from = text.data();
        ASSERT_EQ(FindLineEnd(from, from + size), FindLineEndPlain(from, from + size))
            << "size " << size << ", end at " << end << ", start " << at;
      }
    }
  }
}

TEST_F(LineSplitterTest, AReaderThatKeepsThemGetsTheBytesFromTheCtrlZOn) {
  // The pieces and their line ends give back every byte; those from the first Ctrl-Z on are
  // marked past the end, and the text's own last line ends there without a line end.
  const std::string long_tail(2 * TextBufferSize, 't');
  const std::string cases[] = {
      "a\r\nb\x1A"
      "c\r\nd\re\n",
      "a\r\x1A\n\x1A",
      "\x1A"
      "first\r\n",
      "HEAD.ZIP      [ 1]" + long_tail + "\x1A" + long_tail + "\r\nz",
      std::string(TextBufferSize - 1, 'p') + "\r\x1A\nq",
  };
  for (const std::string& data : cases) {
    for (std::size_t read_size : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
      std::string label = data.substr(0, 20) + ", reads of " + std::to_string(read_size);
      FakeFiles["IN.TXT"].Data = data;
      TextFile file;
      TextAssign(file, "IN.TXT");
      TextReset(file);
      LineSplitter split;
      SplitStart(split, file, read_size, true);
      std::string joined;
      std::string text;  // the bytes of the pieces before the end
      LinePiece piece;
      bool past = false;
      while (SplitLine(split, piece)) {
        EXPECT_TRUE(piece.PastEnd || !past) << label << ": nothing comes back from past the end";
        past = piece.PastEnd;
        joined += piece.Text;
        if (!piece.PastEnd) text += piece.Text;
        joined += piece.End == LineEnd::CrLf ? "\r\n"
                  : piece.End == LineEnd::Cr ? "\r"
                  : piece.End == LineEnd::Lf ? "\n"
                                             : "";
      }
      TextClose(file);
      EXPECT_EQ(joined, data) << label;
      std::string kept = data.substr(0, data.find('\x1A'));
      std::string expected;
      for (char ch : kept) {
        if (ch != '\r' && ch != '\n') expected += ch;
      }
      EXPECT_EQ(text, expected) << label << ": what lies before the Ctrl-Z";
    }
  }
}

TEST_F(LineSplitterTest, SeeksGoOnFromAnOffsetWithinTheBlockOrByARead) {
  std::string data =
      "ONE\r\nTWO\r\n\x1A"
      "PAST\r\n";
  FakeFiles["IN.TXT"].Data = data;
  TextFile file;
  TextAssign(file, "IN.TXT");
  TextReset(file);
  LineSplitter split;
  SplitStart(split, file, 0, true);
  LinePiece piece;
  // Past the block held, then back before the Ctrl-Z once the block is used up: by a seek.
  for (int pass = 0; pass < 2; ++pass) {
    SplitSeek(split, 5);
    EXPECT_EQ(SplitOffset(split), 5);
    std::vector<std::string> seen;
    while (SplitLine(split, piece)) {
      seen.push_back(std::string(piece.Text) + (piece.PastEnd ? " (past the end)" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"TWO",
                                              "\x1A"
                                              "PAST (past the end)"}))
        << "pass " << pass;
  }
  // Forward within the block held; a pass over bytes tells the Ctrl-Z among them.
  SplitSeek(split, 0);
  ASSERT_TRUE(SplitLine(split, piece));
  SplitSeek(split, 5);
  EXPECT_EQ(SplitOffset(split), 5);
  EXPECT_FALSE(SplitPass(split, 5)) << "up to the Ctrl-Z";
  EXPECT_TRUE(SplitPass(split, 1)) << "over it";
  EXPECT_FALSE(SplitPass(split, 2));
  TextClose(file);
}

}  // namespace
