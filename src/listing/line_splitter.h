// The one way the program reads a text into lines: a line ends at CR, CR LF or a bare LF, and a
// Ctrl-Z ends the text. Lines come as views into the text file's block, whole, or, for a line
// that does not end within its head, as pieces: the first holds the head and the byte after it
// (all the counter rule looks at), the next ones the rest as it is read, so that no line is ever
// held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text_file.h"

enum class LineEnd : std::uint8_t {
  GoesOn,  // a piece of a line that goes on in the next piece
  CrLf,
  Cr,
  Lf,
  None,  // the text ends: the last line without a line end
};

struct LinePiece {
  std::string_view Text;  // the piece's bytes, without the line end
  LineEnd End = LineEnd::None;
  bool Head = true;  // the piece begins its line: the whole line, or more than its head
  // The piece lies past the Ctrl-Z that ended the text (the Ctrl-Z first): only a reader that
  // keeps those bytes gets it, split at CR and LF as well.
  bool PastEnd = false;
};

struct LineSplitter {
  TextFile* File = nullptr;  // nullptr: splits the bytes held and reads no more
  std::size_t ReadSize = 0;  // the most bytes one read asks for; 0 for a buffer's worth
  bool KeepPastEnd = false;  // the bytes from the Ctrl-Z on come as PastEnd pieces
  std::string_view Bytes;    // the block held
  std::size_t At = 0;        // bytes of it handed out
  // Where the lines of the block stop: its end, or a Ctrl-Z not yet passed.
  std::size_t Stop = 0;
  std::int64_t Offset = 0;  // where the block begins in the file
  bool More = true;         // a read may bring more bytes
  bool Failed = false;      // the last read failed (with checking off)
  bool InLine = false;      // a line's head went out and its rest goes on
  bool PastEnd = false;     // the Ctrl-Z is passed
};

// Starts splitting file, open for reading, from where it stands.
void SplitStart(LineSplitter& split, TextFile& file, std::size_t read_size = 0,
                bool keep_past_end = false);
// The next line or piece among the bytes held; false where the held bytes do not tell it
// (SplitRead then brings more) and at the end of the text.
[[nodiscard]] inline bool SplitNext(LineSplitter& split, LinePiece& piece);
// Hands the bytes passed back to the file and reads the next block; false where nothing more
// can come: at the end of the text, or when the read failed with checking off (Failed; a later
// call reads again). The views handed out before end here.
[[nodiscard]] bool SplitRead(LineSplitter& split);
// SplitNext, reading as needed; false at the end of the text or on a failed read.
[[nodiscard]] bool SplitLine(LineSplitter& split, LinePiece& piece);
// Goes on from byte offset of the file, before any Ctrl-Z: within the block held when it lies
// there, otherwise by a seek.
void SplitSeek(LineSplitter& split, std::int64_t offset);
// Passes over count bytes held, as a reader that took them whole; true when the Ctrl-Z that
// ends the text was among them.
bool SplitPass(LineSplitter& split, std::size_t count);
// Where the next byte to hand out stands in the file.
inline std::int64_t SplitOffset(const LineSplitter& split) {
  return split.Offset + static_cast<std::int64_t>(split.At);
}

// The first CR or LF in [from, end), end when there is none.
inline const char* FindLineEndPlain(const char* from, const char* end) {
  while (from < end && *from != '\r' && *from != '\n') ++from;
  return from;
}

#if defined(__SSE2__)
// One bit a byte for the CRs and LFs among the 16 bytes at from, and the 64 there.
inline unsigned LineEnds16(const char* from) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
inline std::uint64_t LineEnds64(const char* from) {
  return LineEnds16(from) | std::uint64_t{LineEnds16(from + 16)} << 16 |
         std::uint64_t{LineEnds16(from + 32)} << 32 | std::uint64_t{LineEnds16(from + 48)} << 48;
}

// The same, the first 128 bytes at once, then 64 and, near the end, 16 a step: most lines of a
// listing end within 128 bytes, about as many in the first 64 as after, each at another column.
// Held to the plain search by a test; its figure is in bench/README.md ("One line splitter").
inline const char* FindLineEnd(const char* from, const char* end) {
  if (end - from >= 128) {
    std::uint64_t near = LineEnds64(from);
    std::uint64_t far = LineEnds64(from + 64);
    if ((near | far) != 0) {
      int at = near != 0 ? __builtin_ctzll(near) : 64 + __builtin_ctzll(far);
      return from + at;
    }
    from += 128;
    for (; end - from >= 64; from += 64) {
      if (std::uint64_t ends = LineEnds64(from); ends != 0) return from + __builtin_ctzll(ends);
    }
  }
  for (; end - from >= 16; from += 16) {
    if (unsigned ends = LineEnds16(from); ends != 0) return from + __builtin_ctz(ends);
  }
  return FindLineEndPlain(from, end);
}
#else
inline const char* FindLineEnd(const char* from, const char* end) {
  return FindLineEndPlain(from, end);
}
#endif

// The edges: the end of the bytes held, a CR last among them, a long line, the Ctrl-Z.
[[nodiscard]] bool SplitNextCall(LineSplitter& split, LinePiece& piece);

// Most lines end, with the byte after their end, among the bytes held.
inline bool SplitNext(LineSplitter& split, LinePiece& piece) {
  const char* data = split.Bytes.data();
  const char* from = data + split.At;
  const char* stop = FindLineEnd(from, data + split.Stop);
  if (stop + 1 >= data + split.Stop) return SplitNextCall(split, piece);
  piece.Text = std::string_view(from, static_cast<std::size_t>(stop - from));
  piece.Head = !split.InLine;
  piece.PastEnd = split.PastEnd;
  split.InLine = false;
  std::size_t next = static_cast<std::size_t>(stop - data) + 1;
  if (*stop == '\n') {
    piece.End = LineEnd::Lf;
  } else if (stop[1] == '\n') {
    piece.End = LineEnd::CrLf;
    ++next;
  } else {
    piece.End = LineEnd::Cr;
  }
  split.At = next;
  return true;
}
