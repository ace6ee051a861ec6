// Each block of the listing read is looked at once, 64 bytes at a time, for where its lines
// end: a mask with one bit a byte. Lines are then walked from one line end bit to the next. The
// counter rule looks at a line's first 64 bytes the same way, in one pass that marks the ']',
// the '[' and the blanks, and decides from those masks instead of searching. Lines that stay as
// they are and end in CR LF are written on in one piece with the lines around them.
#include "listing/line_walk.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/status_window.h"
#include "listing/space_counter.h"
#include "platform/run_time.h"

namespace {

constexpr std::size_t kBlock = 64;
// One word a block of the read buffer, and two past the last: the windows of a line's first
// 128 bytes may reach into them.
constexpr std::size_t kWords = TextBufferSize / kBlock + 3;
static_assert(TextReadPad >= kBlock, "the last block is read whole");
// The rule reads a line's first 64 bytes from the masks; a counter further in is searched.
static_assert(CounterHead >= kBlock);
// The first piece of a line too long for the buffer holds its head and the byte after it.
static_assert(TextBufferSize > CounterHead);

// One bit a byte of the block read for each CR and LF.
std::uint64_t line_end_masks[kWords];

#if defined(__SSE2__)
// 64 bytes, loaded once for the comparisons made of them.
struct Bytes64 {
  __m128i Q[4];
};

inline Bytes64 Load64(const char* at) {
  const __m128i* from = reinterpret_cast<const __m128i*>(at);
  return Bytes64{{_mm_loadu_si128(from), _mm_loadu_si128(from + 1), _mm_loadu_si128(from + 2),
                  _mm_loadu_si128(from + 3)}};
}

// One bit a byte for the bytes equal to first or second.
inline std::uint64_t Equal(const Bytes64& bytes, char first, char second) {
  __m128i a = _mm_set1_epi8(first);
  __m128i b = _mm_set1_epi8(second);
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes.Q[i], a), _mm_cmpeq_epi8(bytes.Q[i], b));
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits))} << (16 * i);
  }
  return bits;
}
#else
struct Bytes64 {
  const char* At;
};

inline Bytes64 Load64(const char* at) {
  return Bytes64{at};
}

inline std::uint64_t Equal(const Bytes64& bytes, char first, char second) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    bool hit = bytes.At[i] == first || bytes.At[i] == second;
    bits |= std::uint64_t{hit} << i;
  }
  return bits;
}
#endif

inline std::uint64_t Equal(const Bytes64& bytes, char byte) {
  return Equal(bytes, byte, byte);
}

// The bytes past size are the reader's zero pad, which no mask marks.
void MarkBytes(const char* data, std::size_t size) {
  std::size_t word = 0;
  for (; word * kBlock < size; ++word) {
    line_end_masks[word] = Equal(Load64(data + word * kBlock), '\r', '\n');
  }
  line_end_masks[word] = 0;
  line_end_masks[word + 1] = 0;
}

// The offset of the lowest bit set in bits, which is not 0.
inline std::size_t LowestBit(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(bits));
}

// The 64 bits of a mask from byte at on.
inline std::uint64_t Window(const std::uint64_t* words, std::size_t at) {
  std::size_t word = at / kBlock;
  unsigned shift = at % kBlock;
  // Shifted in two steps, so that no shift is by 64.
  return words[word] >> shift | (words[word + 1] << 1) << (63 - shift);
}

// What the walk carries from one block to the next.
struct WalkState {
  // The block begins in the middle of a line too long for the buffer, whose head was spaced.
  bool InLongLine = false;
  // The block before ended at a CR: an LF at the start of this one belongs to it.
  bool SkipLf = false;
};

// Where a block's bytes stand in being written: data[Written, at) waits to go out in one piece.
struct BlockOut {
  const char* Data;
  std::size_t Written = 0;
  TextWriter* Work;
};

void WriteUpTo(BlockOut& out, std::size_t at) {
  TextWrite(*out.Work, std::string_view(out.Data + out.Written, at - out.Written));
  out.Written = at;
}

// Where the counter rule changes a line: its ']' (0 when it lies past the masks' reach), the
// blanks between the brackets that go, and whether a blank goes after the ']'.
struct CounterFound {
  std::size_t Close = 0;
  std::uint64_t Blanks = 0;
  bool Insert = false;
};

// The counter rule on the line data[line, line + size) from the masks of its first 64 bytes, as
// SpaceCounter has it; true when the line changes, or when its ']' may lie further in. Every
// test is made for every line and only the answer is acted on, as calm and busy listings
// alike mix lines that change with lines that do not.
inline bool FindCounter(const char* data, std::size_t line, std::size_t size, CounterFound& found) {
  // Masks of all ones or none, so that the tests combine without a jump.
  bool starts_entry = (size > CounterFirstClose + 1) & (data[line] != ' ');
  std::uint64_t entry = 0 - std::uint64_t{starts_entry};
  std::uint64_t long_line = 0 - std::uint64_t{size > kBlock};
  // The bits of the line's bytes that the masks cover: all of them from 64 bytes on.
  std::uint64_t in_line =
      ((std::uint64_t{1} << (size & 63)) - 1) | (0 - std::uint64_t{size >= kBlock});
  Bytes64 head = Load64(data + line);
  std::uint64_t closes = Equal(head, ']') & in_line & entry;
  // With no ']' the searches below find nothing, and the byte after it lies in the pad.
  std::size_t close = LowestBit(closes | std::uint64_t{1} << 63);
  std::uint64_t before = (std::uint64_t{1} << close) - 1;
  std::uint64_t opens = Equal(head, '[') & before;
  std::size_t open = LowestBit(opens | std::uint64_t{1} << close);
  // The bytes between the brackets; none when no '[' opens the counter.
  std::uint64_t inside = before & ~((std::uint64_t{2} << open) - 1);
  std::uint64_t blanks = Equal(head, ' ') & inside;
  std::uint64_t squeeze = blanks != 0;
  std::uint64_t insert = data[line + close + 1] != ' ';
  std::uint64_t counter = (closes != 0) & (close >= CounterFirstClose) & (close + 1 < size);
  std::uint64_t far = entry & long_line & (0 - std::uint64_t{closes == 0});
  found = CounterFound{close & ~far, blanks, insert != 0};
  return ((counter & (insert | squeeze)) | (far & 1)) != 0;
}

// Writes the line data[line, line + size) spaced: the bytes up to each blank that goes, then
// those up to the ']' and a blank after it; its tail waits with what follows. A line whose ']'
// lies past the masks' first 64 bytes is searched first, and may stay as it is.
[[gnu::noinline]] void WriteSpaced(BlockOut& out, std::size_t line, std::size_t size,
                                   const CounterFound& found) {
  if (found.Close == 0) {
    static SpacedLine spaced;  // its room is kept from line to line
    std::string_view text(out.Data + line, size);
    if (!SpaceCounter(text, spaced)) return;
    WriteUpTo(out, line + spaced.Head.size());
    TextWrite(*out.Work, spaced.Middle);
    out.Written = static_cast<std::size_t>(spaced.Tail.data() - out.Data);
    return;
  }
  for (std::uint64_t blanks = found.Blanks; blanks != 0; blanks &= blanks - 1) {
    std::size_t blank = line + LowestBit(blanks);
    WriteUpTo(out, blank);
    out.Written = blank + 1;
  }
  if (found.Insert) {
    WriteUpTo(out, line + found.Close + 1);
    TextWrite(*out.Work, " ");
  }
  CountEntrySpaced();
}

// Part of the walk's loop itself: it runs for every line, and a call a line cost 10 %.
[[gnu::always_inline]] inline void SpaceLine(BlockOut& out, std::size_t line, std::size_t size) {
  CounterFound found;
  if (FindCounter(out.Data, line, size, found)) WriteSpaced(out, line, size, found);
}

// Walks the lines of one block, at_end when no byte follows it; returns how many of its bytes
// were taken. The start of a line that has not ended is left for the next block, unless the
// line fills the whole buffer: that is taken as a piece, its head spaced.
std::size_t WalkBlock(std::string_view bytes, bool at_end, WalkState& state, TextWriter& work) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  MarkBytes(data, size);
  BlockOut out{data, 0, &work};
  std::size_t line = 0;  // where the next line begins
  if (state.SkipLf && size > 0) {
    state.SkipLf = false;
    if (data[0] == '\n') line = out.Written = 1;
  }
  for (;;) {
    // Most lines end within 128 bytes of their start, about as many in the first 64 as after,
    // so the window that holds the end is picked without a jump.
    std::uint64_t ends = Window(line_end_masks, line);
    std::uint64_t later_ends = Window(line_end_masks, line + kBlock);
    std::uint64_t near = 0 - std::uint64_t{ends != 0};
    std::uint64_t picked = (ends & near) | (later_ends & ~near);
    std::size_t stop = 0;
    if (picked != 0) {
      stop = line + (kBlock & ~near) + LowestBit(picked);
    } else {
      std::size_t word = line / kBlock + 2;
      while (word * kBlock < size && line_end_masks[word] == 0) ++word;
      if (word * kBlock >= size) break;
      stop = word * kBlock + LowestBit(line_end_masks[word]);
    }
    std::size_t next = stop + 1;
    bool cr_lf = false;
    if (data[stop] == '\r') {
      if (next < size) {
        cr_lf = data[next] == '\n';
        next += cr_lf;
      } else {
        state.SkipLf = !at_end;
      }
    }
    if (state.InLongLine) {
      state.InLongLine = false;
    } else {
      SpaceLine(out, line, stop - line);
    }
    if (!cr_lf) {
      // Every line is written with CR LF, whatever it ended in.
      WriteUpTo(out, stop);
      TextWrite(work, "\r\n");
      out.Written = next;
    }
    line = next;
  }
  // data[line, size) is the start of a line that has not ended in the block.
  if (at_end) {
    if (line < size || state.InLongLine) {
      if (line < size && !state.InLongLine) SpaceLine(out, line, size - line);
      WriteUpTo(out, size);
      TextWrite(work, "\r\n");
    }
    state = WalkState{};
    return size;
  }
  if (line == 0 && size == TextBufferSize) {
    if (!state.InLongLine) SpaceLine(out, 0, size);
    state.InLongLine = true;
    line = size;
  }
  WriteUpTo(out, line);
  return line;
}

}  // namespace

void SpaceListing(TextFile& listing, TextWriter& work) {
  WalkState state;
  std::string_view bytes;
  for (;;) {
    bool more = TextReadBlock(listing, bytes);
    // A failed read with checking off ends the walk with the rest unwritten.
    if (!more && !listing.AtEnd) return;
    TextTake(listing, WalkBlock(bytes, !more, state, work));
    TickClock();
    // A break is noticed at every block, so that even a big listing ends at once.
    RtCheckBreak();
    // With checking off, a write that failed leaves nothing worth writing after it.
    if (!more || IoFailed()) return;
  }
}
