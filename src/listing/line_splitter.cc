#include "listing/line_splitter.h"

#include <cstring>

#include "listing/space_counter.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// A block holds a line's head and the byte after it, with room to read more behind them.
static_assert(TextBufferSize > CounterHead + 1);

// Where the lines of the block stop, from at on: at the first Ctrl-Z not yet passed, or at
// the block's end.
std::size_t StopFrom(const LineSplitter& split, std::size_t at) {
  if (split.PastEnd) return split.Bytes.size();
  const void* mark = std::memchr(split.Bytes.data() + at, kCtrlZ, split.Bytes.size() - at);
  if (mark == nullptr) return split.Bytes.size();
  return static_cast<std::size_t>(static_cast<const char*>(mark) - split.Bytes.data());
}

bool HandOut(LineSplitter& split, std::size_t to, LineEnd end, std::size_t next, LinePiece& piece) {
  piece.Text = split.Bytes.substr(split.At, to - split.At);
  piece.End = end;
  piece.Head = !split.InLine;
  piece.PastEnd = split.PastEnd;
  split.InLine = end == LineEnd::GoesOn;
  split.At = next;
  return true;
}

}  // namespace

void SplitStart(LineSplitter& split, TextFile& file, std::size_t read_size, bool keep_past_end) {
  split = LineSplitter{};
  split.File = &file;
  split.ReadSize = read_size;
  split.KeepPastEnd = keep_past_end;
  split.Bytes = std::string_view("", 0);
}

bool SplitNextCall(LineSplitter& split, LinePiece& piece) {
  const char* data = split.Bytes.data();
  std::size_t stop =
      static_cast<std::size_t>(FindLineEnd(data + split.At, data + split.Stop) - data);
  // The more of a line that goes on than its head, the less it waits for its end.
  bool streams = split.InLine || stop - split.At > CounterHead;
  bool at_end = !split.More && split.Stop == split.Bytes.size();
  if (stop < split.Stop) {
    if (data[stop] == '\n') return HandOut(split, stop, LineEnd::Lf, stop + 1, piece);
    if (stop + 1 < split.Bytes.size()) {
      bool cr_lf = data[stop + 1] == '\n';
      return HandOut(split, stop, cr_lf ? LineEnd::CrLf : LineEnd::Cr, stop + 1 + cr_lf, piece);
    }
    // A CR last among the bytes held: an LF may follow in the next block.
    if (at_end || split.Stop < split.Bytes.size()) {
      return HandOut(split, stop, LineEnd::Cr, stop + 1, piece);
    }
    if (streams && stop > split.At) return HandOut(split, stop, LineEnd::GoesOn, stop, piece);
    return false;
  }
  if (split.Stop < split.Bytes.size()) {
    // The Ctrl-Z ends the text; a reader that keeps what follows gets it from the Ctrl-Z on.
    bool line = split.InLine || stop > split.At;
    if (line) (void)HandOut(split, stop, LineEnd::None, stop, piece);
    split.PastEnd = true;
    split.Stop = split.Bytes.size();
    return line || SplitNext(split, piece);
  }
  if (at_end) {
    if (!split.InLine && stop == split.At) return false;
    return HandOut(split, stop, LineEnd::None, stop, piece);
  }
  if (streams && stop > split.At) return HandOut(split, stop, LineEnd::GoesOn, stop, piece);
  return false;
}

bool SplitRead(LineSplitter& split) {
  split.Failed = false;
  if (!split.More) return false;
  std::size_t taken = split.At;
  std::size_t mark = split.Stop < split.Bytes.size() ? split.Stop - taken : std::string_view::npos;
  std::size_t kept = split.Bytes.size() - taken;
  TextTake(*split.File, taken);
  split.Offset += static_cast<std::int64_t>(taken);
  split.At = 0;
  bool got = TextReadBlock(*split.File, split.Bytes, split.ReadSize);
  if (!got && !split.File->AtEnd) {
    // Not the end: a later read may work again.
    split.Failed = true;
    split.Stop = mark != std::string_view::npos ? mark : split.Bytes.size();
    return false;
  }
  if (mark == std::string_view::npos) mark = StopFrom(split, kept);
  if (mark < split.Bytes.size() && !split.KeepPastEnd) {
    split.Bytes = split.Bytes.substr(0, mark);
    got = false;
  }
  split.Stop = mark < split.Bytes.size() ? mark : split.Bytes.size();
  split.More = got;
  return got || split.Bytes.size() > 0 || split.InLine;
}

bool SplitLine(LineSplitter& split, LinePiece& piece) {
  while (!SplitNext(split, piece)) {
    if (!SplitRead(split)) return false;
  }
  return true;
}

void SplitSeek(LineSplitter& split, std::int64_t offset) {
  split.InLine = false;
  std::int64_t from = SplitOffset(split);
  if (offset >= from && offset <= split.Offset + static_cast<std::int64_t>(split.Bytes.size())) {
    split.At = static_cast<std::size_t>(offset - split.Offset);
    // The block is searched again only past a Ctrl-Z passed: hunks follow each other closely.
    if (split.PastEnd || split.At > split.Stop) {
      split.PastEnd = false;
      split.Stop = StopFrom(split, split.At);
    }
    return;
  }
  split.PastEnd = false;
  TextSeek(*split.File, offset);
  split.Bytes = std::string_view("", 0);
  split.At = 0;
  split.Stop = 0;
  split.Offset = offset;
  split.More = true;
  split.Failed = false;
}

bool SplitPass(LineSplitter& split, std::size_t count) {
  split.At += count;
  split.InLine = false;
  if (split.At <= split.Stop || split.Stop == split.Bytes.size()) return false;
  split.PastEnd = true;
  split.Stop = split.Bytes.size();
  return true;
}
