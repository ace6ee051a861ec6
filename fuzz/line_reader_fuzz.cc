// The line splitter over an in-memory file: whatever the bytes, the lines it hands out, joined
// again with their ends, give back every byte before the first Ctrl-Z, and for a reader that
// keeps them, every byte. Lines are written on piece by piece, and must come out as they were
// handed over; a line that goes on begins with its head.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fakes/fake_dos.h"
#include "listing/line_splitter.h"
#include "listing/space_counter.h"
#include "platform/text_writer.h"

namespace {

// The text with each line end (CR LF, CR, LF) as one LF, up to the first Ctrl-Z.
void Normalise(const std::string& data, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < data.size() && data[i] != '\x1A'; ++i) {
    if (data[i] == '\r') {
      text += '\n';
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      text += data[i];
    }
  }
}

std::string_view EndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::CrLf:
      return "\r\n";
    case LineEnd::Cr:
      return "\r";
    case LineEnd::Lf:
      return "\n";
    default:
      return "";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  // The texts and files are kept from input to input, with the room they have grown.
  static std::string data, joined, all, written, expected;
  static TextFile file;
  static TextWriter out;
  static LineSplitter split;
  // The first byte may push the rest up against the end of the reader's first buffer, so
  // that line ends split across two reads are tried too, or up against the end of the first
  // line's head, so that line ends fall on either side of it.
  data.clear();
  if (bytes[0] & 0x80) {
    data.assign(TextBufferSize - (bytes[0] & 0x07), 'p');
  } else if (bytes[0] & 0x20) {
    data.assign(CounterHead - 18 - (bytes[0] & 0x07), 'p');
    data.insert(0, "HEAD.ZIP      [ 1");
  }
  data.append(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  // Half the inputs keep the bytes past the Ctrl-Z; some read a few bytes at a time.
  bool keep = (bytes[0] & 0x40) != 0;
  std::size_t read_size = (bytes[0] & 0x18) == 0x18 ? 1 + (bytes[0] & 0x07) : 0;

  FakeLogOff = true;
  FakeReset();
  FakeFiles[FakeKey("IN.TXT")].Data = data;
  TextAssign(file, "IN.TXT");
  if (TextResetSoft(file) != 0) std::abort();
  TextAssign(out, "OUT.TXT");
  TextRewriteNew(out, file);
  SplitStart(split, file, read_size, keep);
  // The lines before the end, each but the first after an LF; every piece with its end.
  joined.clear();
  all.clear();
  written.clear();
  std::size_t lines = 0;
  bool in_line = false;
  bool past = false;
  LinePiece piece;
  while (SplitLine(split, piece)) {
    if (piece.Head == in_line) std::abort();
    // A piece that leaves its line going on holds the line's head, or is the rest of it.
    if (piece.End == LineEnd::GoesOn && piece.Head && piece.Text.size() <= CounterHead) {
      std::abort();
    }
    if (piece.Text.size() > TextBufferSize) std::abort();
    if (past && !piece.PastEnd) std::abort();
    past = piece.PastEnd;
    all.append(piece.Text).append(EndBytes(piece.End));
    in_line = piece.End == LineEnd::GoesOn;
    if (piece.PastEnd) continue;
    if (piece.Head && lines++ > 0) joined += '\n';
    joined += piece.Text;
    TextWrite(out, piece.Text);
    written.append(piece.Text);
    if (!in_line) {
      TextWrite(out, "\r\n");
      written.append("\r\n");
    }
    if (lines > data.size() + 1) std::abort();  // no line without a byte consumed
  }
  if (in_line) std::abort();
  TextClose(file);
  TextClose(out);
  if (FakeFiles[FakeKey("OUT.TXT")].Data != written) std::abort();
  if (keep && all != data) std::abort();

  Normalise(data, expected);
  if (!expected.empty() && expected.back() == '\n') joined += '\n';
  if (joined != expected) std::abort();
  return 0;
}
